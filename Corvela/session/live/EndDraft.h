#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace corvela {

// What the end-of-session form hands over to save the session as a record; no draft means
// the session is discarded.
struct EndDraft {
    QString title;
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    std::optional<QString> location;
    // The project that receives the record.
    QString project;

    bool operator==(const EndDraft&) const = default;
};

} // namespace corvela
