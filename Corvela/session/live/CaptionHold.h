#pragma once

#include <QString>

namespace corvela {

// Why the shown caption lines are held still: the user answers a prompt about them, reads
// them, or selects text in them.
enum class CaptionHold { prompt, reading, selecting };

// The reason's name as the log writes it.
[[nodiscard]] inline QString captionHoldName(CaptionHold hold) {
    switch (hold) {
    case CaptionHold::prompt:
        return QStringLiteral("prompt");
    case CaptionHold::reading:
        return QStringLiteral("reading");
    case CaptionHold::selecting:
        return QStringLiteral("selecting");
    }
    return {};
}

} // namespace corvela
