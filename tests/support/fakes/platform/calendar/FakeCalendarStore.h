#pragma once

#include "async/CoreAwait.h"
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
        if (holdEvents) {
            ++heldRequests;
            (void)co_await awaitCore(eventsGate_.future());
        }
        // A copy: a task's co_return of a member lvalue moves it out.
        co_return std::vector<CalendarEvent>(stored);
    }
    // With holdEvents, events() answers only once the test calls releaseEvents().
    void releaseEvents() { eventsGate_.set({}); }

    Access currentAccess = Access::FullAccess;
    Access grantedAccess = Access::FullAccess;
    int requests = 0;
    std::vector<CalendarEvent> stored;
    bool holdEvents = false;
    int heldRequests = 0;

private:
    pelnor::Promise<void> eventsGate_;
};

} // namespace corvela
