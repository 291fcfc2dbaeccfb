#pragma once

#include "recognition/TimedRun.h"

#include <QString>

#include <cstdint>
#include <ostream>
#include <variant>
#include <vector>

namespace corvela {

// What a recognizer emits.
struct TranscriptEvent {
    // The words heard so far in the current utterance; replaces the previous partial text.
    struct Partial {
        QString text;
        bool operator==(const Partial&) const = default;
    };
    // A finished line without timing.
    struct Final {
        QString text;
        bool operator==(const Final&) const = default;
    };
    // A finished line with the times of its pieces.
    struct FinalTimed {
        QString text;
        std::vector<TimedRun> runs;
        bool operator==(const FinalTimed&) const = default;
    };
    // A finished line with its first and last sample, 0-based from the first sample the
    // recognizer was fed, at 16 kHz.
    struct FinalRange {
        QString text;
        std::int64_t start = 0;
        std::int64_t end = 0;
        bool operator==(const FinalRange&) const = default;
    };
    // A message about the recognizer itself, shown as a status line.
    struct Status {
        QString text;
        bool operator==(const Status&) const = default;
    };

    using Value = std::variant<Partial, Final, FinalTimed, FinalRange, Status>;
    Value value;

    template <class Case>
        requires std::is_constructible_v<Value, Case>
    TranscriptEvent(Case c) : value(std::move(c)) {}

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case& as() const { return std::get<Case>(value); }

    bool operator==(const TranscriptEvent&) const = default;
};

// A short readable form, for test failures and log lines.
std::ostream& operator<<(std::ostream& out, const TranscriptEvent& event);

} // namespace corvela
