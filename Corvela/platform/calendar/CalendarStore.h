#pragma once

#include "platform/calendar/CalendarEvent.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <vector>

namespace corvela {

// The user's calendars: .ics files and folders on Linux (IcsCalendarStore), a list in tests.
// Called on the main thread.
class CalendarStore {
public:
    enum class Access { NotDetermined, NotConnected, Denied, FullAccess };

    virtual ~CalendarStore() = default;

    [[nodiscard]] virtual Access access() const = 0;
    // Asks the user for access; only meaningful while access() is NotDetermined.
    virtual QCoro::Task<> requestAccess() = 0;
    // The occurrences (recurring events expanded) that overlap [from, to). The store must
    // outlive the task.
    [[nodiscard]] virtual QCoro::Task<std::vector<CalendarEvent>>
    events(std::chrono::system_clock::time_point from,
           std::chrono::system_clock::time_point to) = 0;
};

} // namespace corvela
