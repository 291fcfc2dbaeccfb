#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace corvela {

// The text logic that turns a classic recognizer request's growing partial texts into caption
// events: a leading piece that has stayed the same for 1.2 s and ends at a sentence end, a
// clause break or (after a long stretch) a blank is committed and given out as final text at
// once; a partial text that ends with an utterance the recognizer closed is committed whole
// at once; a partial text that suddenly shrinks to something unrelated means the recognizer
// started over, and the previous text less the committed part is given out.
//
// Pure: the caller keeps one State per request under its own lock. Every text is passed
// trimmed. Lengths count user-perceived characters.
class PartialCommit {
public:
    using Time = std::chrono::system_clock::time_point;

    struct Entry {
        Time at;
        QString text;
    };

    struct State {
        QString committed;
        // The request's partial texts of the last 3.6 s, oldest first.
        std::vector<Entry> history;
    };

    struct Step {
        QString final;
        QString partial;
    };

    static constexpr std::chrono::milliseconds kStability{1200};
    static constexpr std::chrono::milliseconds kHistory{3600};

    // What `text` holds beyond `committed`, found by prefix or by the committed text's last
    // 8 to 3 characters.
    [[nodiscard]] static QString remainder(const QString& text, const QString& committed);
    [[nodiscard]] static bool looksLikeRestart(const QString& previous, const QString& text);
    // The new committed text, or none.
    [[nodiscard]] static std::optional<QString>
    commitPoint(const QString& text, const QString& committed, const QString& older, bool cjk);
    // A new partial text: what to give out as final (may be empty) and what to show.
    [[nodiscard]] static Step partialStep(const QString& text, Time now, State& state, bool cjk);
    // A partial text that ends with a closed utterance: all of it is committed, the piece
    // beyond what was committed before is given out as final (may be empty), nothing is shown.
    [[nodiscard]] static Step closingStep(const QString& text, Time now, State& state);
    // The request's final text: the piece beyond what was committed (may be empty).
    [[nodiscard]] static QString finalStep(const QString& text, const QString& committed);
};

} // namespace corvela
