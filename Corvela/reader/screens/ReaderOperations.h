#pragma once

#include "session/speakers/SpeakerRetellControl.h"

#include <QString>

#include <optional>
#include <set>

namespace corvela {

// The rules behind the record reader's operations that its view state and alerts follow:
// which records may have their notes written again, the re-telling's progress line and its
// result alert, and the stretch of lines a tap on a line plays. Pure functions, any thread;
// texts in the interface language.
struct ReaderOperations {
    // A closed range of line indices.
    struct Lines {
        int first = 0;
        int last = 0;
        bool operator==(const Lines&) const = default;
    };

    // The alert that shows the outcome of telling the speakers apart again.
    struct RetellAlert {
        QString title;
        std::optional<QString> message;
        bool offersUndo = false;
        bool operator==(const RetellAlert&) const = default;
    };

    // A meeting record (its file name begins "yyyy-MM-dd HHmm "): only those get the
    // regenerate button.
    [[nodiscard]] static bool isMeetingRecord(const QString& fileName);

    // "Telling the speakers apart from the recording, 42%": the fraction in whole percent,
    // cut toward zero (0.999 reads 99).
    [[nodiscard]] static QString retellProgressText(double fraction);

    [[nodiscard]] static RetellAlert
    retellAlert(const SpeakerRetellControl::SpeakerRetellResult& result);

    // What a tap on `line` plays: the run of consecutive highlighted lines holding it, or
    // the line alone when it is not highlighted.
    [[nodiscard]] static Lines playedLines(const std::set<int>& highlighted, int line);
};

} // namespace corvela
