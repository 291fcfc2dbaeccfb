/*
 * Plain data for one occurrence, handed by a calendar store to CalendarMeeting::fromEvent, which
 * decides whether it becomes a meeting.
 */
#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace corvela {

// One occurrence of a calendar event as the calendar store gives it.
struct CalendarEvent {
    enum class Participation {
        Unknown,
        Pending,
        Accepted,
        Declined,
        Tentative,
        Delegated,
        Completed,
        InProcess
    };

    struct Attendee {
        QString name;
        bool isCurrentUser = false;
        bool isRoomOrResource = false;
        // For the current user, Unknown counts as not answered unless isChair is set.
        Participation status = Participation::Unknown;
        bool isChair = false;
    };

    QString identifier;
    QString title;
    // Either time may be unset; fromEvent then gives no meeting.
    std::optional<std::chrono::system_clock::time_point> start;
    std::optional<std::chrono::system_clock::time_point> end;
    bool isAllDay = false;
    bool isCancelled = false;
    std::vector<Attendee> attendees;
};

} // namespace corvela
