#pragma once

#include <QDateTime>
#include <QString>

namespace corvela {

// How long ago a time was, in words in the interface language, with the named forms where
// a language has them: "now", "3 minutes ago", "yesterday", "last week", "2 months ago". A
// time ahead of `now` (a clock a little ahead elsewhere) reads as now. Days are counted on
// the calendar of `now`'s time zone (the local one for the user).
struct RelativeDate {
    [[nodiscard]] static QString text(const QDateTime& time, const QDateTime& now);
};

} // namespace corvela
