#pragma once

#include "platform/calendar/CalendarStore.h"

namespace corvela {

// Calendars held in memory for tests: the events are returned as they are (the test gives
// only the ones that overlap), and access moves to `grantedAccess` when asked for.
class FakeCalendarStore final : public CalendarStore {
public:
    Access access() const override { return currentAccess; }
    QCoro::Task<> requestAccess() override {
        ++requests;
        currentAccess = grantedAccess;
        co_return;
    }
    QCoro::Task<std::vector<CalendarEvent>> events(std::chrono::system_clock::time_point,
                                                   std::chrono::system_clock::time_point) override {
        // A copy: a task's co_return of a member lvalue moves it out.
        co_return std::vector<CalendarEvent>(stored);
    }

    Access currentAccess = Access::FullAccess;
    Access grantedAccess = Access::FullAccess;
    int requests = 0;
    std::vector<CalendarEvent> stored;
};

} // namespace corvela
