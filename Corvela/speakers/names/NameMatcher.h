#pragma once

#include "platform/calendar/CalendarMeeting.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvela {

// Whether two names, as calendars and people write them ("Smith, John (Sales)",
// "Dr. J. Smith", "张三"), denote the same person, and the two services built on that: known
// speaker names mapped onto a meeting's attendees, and the meeting among several whose
// attendees explain the people speaking. Pure functions on text; any thread.
class NameMatcher {
public:
    // full: the same person as far as names tell; partial: a one-word name equals one word
    // of a longer name; none: nothing shows they are one person.
    enum class NameMatch { full, partial, none };

    struct MeetingPick {
        QString id;
        QStringList names; // the names only this meeting explains, ascending
        bool operator==(const MeetingPick&) const = default;
    };

    // The folded words that stand for a name: brackets removed, "Last, First" turned round,
    // titles dropped, initials dropped when two strong words remain, a spaced Chinese name
    // joined. Empty for a name of titles and punctuation only.
    [[nodiscard]] static QStringList nameTokens(const QString& name);
    [[nodiscard]] static NameMatch tokensMatch(const QStringList& a, const QStringList& b);
    [[nodiscard]] static NameMatch matchName(const QString& a, const QString& b);
    // Every ordering of the words.
    [[nodiscard]] static std::vector<QStringList> permutations(const QStringList& words);
    // Known name → attendee: a full match that is unambiguous for the name and whose
    // attendee is still free, else a partial match unambiguous on both sides.
    [[nodiscard]] static QMap<QString, QString> matchAttendees(const QStringList& known,
                                                               const QStringList& attendees);
    // The meeting that explains strictly more of the names than any other; nullopt with
    // fewer than two meetings, no names, or a tie.
    [[nodiscard]] static std::optional<MeetingPick>
    meetingForPeople(const std::vector<CalendarMeeting>& meetings, const QStringList& names);
};

} // namespace corvela
