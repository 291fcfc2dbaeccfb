#pragma once

#include <QString>
#include <QStringList>

namespace corvela {

// The names of a meeting's participants made fit for a recognizer's or a language model's
// context. Pure; any thread.
struct AttendeeNames {
    static constexpr qsizetype kMaxNames = 12;
    static constexpr qsizetype kMaxNameCharacters = 40;

    // One person's name without bracketed notes (round, full-width round or square, with the
    // white space before them), trimmed, and turned round when written "Last, First".
    [[nodiscard]] static QString cleanedPersonName(const QString& name);

    // "Attendees: A, B." or, with `chinese`, "参会人：A、B。" of at most 12 cleaned names:
    // each non-empty, at most 40 characters, not an unnamed speaker's label ("S" and digits)
    // and not seen before ignoring case (the first spelling wins). Empty when none remains.
    [[nodiscard]] static QString attendeesLine(const QStringList& names, bool chinese);
};

} // namespace corvela
