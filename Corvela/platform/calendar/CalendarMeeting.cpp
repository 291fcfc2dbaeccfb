/*
 * Reduces a calendar occurrence to a meeting: the user's own entry becomes the answer number, and
 * the other attendees become a list of distinct names.
 */
#include "platform/calendar/CalendarMeeting.h"

namespace corvela {

std::optional<CalendarMeeting> CalendarMeeting::fromEvent(const CalendarEvent& event) {
    if (event.isAllDay || event.isCancelled || !event.start || !event.end) {
        return std::nullopt;
    }
    using P = CalendarEvent::Participation;
    CalendarMeeting meeting;
    for (const auto& attendee : event.attendees) {
        if (attendee.isCurrentUser) {
            switch (attendee.status) {
            case P::Accepted:
            case P::Delegated:
            case P::Completed:
            case P::InProcess:
                meeting.answer = 0;
                break;
            case P::Declined:
                meeting.answer = 2;
                break;
            default:
                // Unknown, Pending and Tentative end here: 1, or 0 when the user chairs the
                // meeting.
                meeting.answer = attendee.isChair ? 0 : 1;
            }
            continue;
        }
        // A name containing '@' is taken for a bare address and left out, as are rooms and
        // repeated names.
        if (attendee.isRoomOrResource || attendee.name.isEmpty() || attendee.name.contains(u'@') ||
            meeting.attendees.contains(attendee.name)) {
            continue;
        }
        meeting.attendees.append(attendee.name);
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(event.start->time_since_epoch()).count();
    // Identifier "abc" with a start at 1700000000 gives the id "abc@1700000000".
    const QString key = !event.identifier.isEmpty() ? event.identifier : event.title;
    meeting.id = key + u'@' + QString::number(seconds);
    meeting.title = event.title;
    meeting.start = *event.start;
    meeting.end = *event.end;
    return meeting;
}

} // namespace corvela
