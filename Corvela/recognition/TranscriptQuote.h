#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace corvela {

// The archived lines around a moment of the transcript.
struct TranscriptQuote {
    struct Line {
        int id = 0;
        std::chrono::system_clock::time_point time;
        QString text;
        std::optional<QString> translation;
        bool isTarget = false;

        bool operator==(const Line&) const = default;
    };

    int targetId = 0;
    std::vector<Line> lines;
};

} // namespace corvela
