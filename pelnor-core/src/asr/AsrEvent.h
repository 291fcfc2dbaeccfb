#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>

namespace pelnor {

// One event of the local recognizer, in the order the worker produced it. The object
// interface encodes a case by its position, 1 to 8 (code()).
struct AsrEvent {
    // The worker begins loading the model, at start and before every reload.
    struct Loading {
        bool operator==(const Loading&) const = default;
    };
    // The model is loaded and audio is accepted.
    struct Ready {
        bool operator==(const Ready&) const = default;
    };
    // Voice began; a new utterance is being collected.
    struct SpeechStarted {
        bool operator==(const SpeechStarted&) const = default;
    };
    // The utterance in progress ended.
    struct SpeechStopped {
        bool operator==(const SpeechStopped&) const = default;
    };
    // The final text of one utterance. start and end are positions in the worker's sample
    // stream (16,000 a second); secs is the wall time recognizing it took.
    struct Committed {
        std::string text;
        std::string language;
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        float secs = 0;
        bool operator==(const Committed&) const = default;
    };
    // A provisional text of the utterance in progress, covering audioSecs of it; secs is
    // what this partial decode took.
    struct Partial {
        std::string text;
        float audioSecs = 0;
        float secs = 0;
        bool operator==(const Partial&) const = default;
    };
    // Loading failed, or an utterance could not be decoded even after a reload; message is
    // the display text of the CoreError.
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    // The worker has ended; always its last event.
    struct Closed {
        bool operator==(const Closed&) const = default;
    };

    using Value = std::variant<Loading, Ready, SpeechStarted, SpeechStopped, Committed, Partial,
                               Error, Closed>;

    Value value;

    AsrEvent(Value v) : value(std::move(v)) {}
    template <class Case>
        requires std::is_constructible_v<Value, Case>
    AsrEvent(Case c) : value(std::move(c)) {}

    // The case's position in the object interface, 1 (loading) to 8 (closed).
    int code() const { return static_cast<int>(value.index()) + 1; }

    template <class Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <class Case> const Case& as() const { return std::get<Case>(value); }

    bool operator==(const AsrEvent&) const = default;
};

// A short readable form, for test failures and debug lines.
std::ostream& operator<<(std::ostream& out, const AsrEvent& event);

} // namespace pelnor
