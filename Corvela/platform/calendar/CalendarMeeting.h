#pragma once

#include "platform/calendar/CalendarEvent.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace corvela {

// A calendar event around now, as the calendar context lists it. `id` is the event's
// identifier (else its title), "@" and its start in whole Unix seconds, so occurrences of a
// repeating event stay apart. `answer`: 0 accepted (or chair, or not invited), 1 not
// answered, 2 declined.
struct CalendarMeeting {
    QString id;
    QString title;
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
    QStringList attendees;
    int answer = 0;

    bool operator==(const CalendarMeeting&) const = default;

    // None for an all-day or cancelled event, or one without a start or an end.
    static std::optional<CalendarMeeting> fromEvent(const CalendarEvent& event);
};

} // namespace corvela
