#pragma once

#include "runtime/Future.h"

#include <chrono>
#include <memory>

namespace pelnor {

// Where the core reads the time and waits. Objects that pause or time out take a Clock, so
// that tests drive time by hand (tests/support/FakeClock.h) and a 30 s pause takes no time.
class Clock {
public:
    virtual ~Clock() = default;

    // The wall-clock time.
    virtual std::chrono::system_clock::time_point wall() const = 0;

    // The monotonic ("continuous") time, for measuring how long something took: it never
    // jumps when the wall clock is set. By default the wall time read on the steady scale,
    // which suits clocks that only move forward; the real clock reads the steady clock.
    virtual std::chrono::steady_clock::time_point monotonic() const;

    // Completes once `delay` has passed on this clock's monotonic time.
    virtual Future<void> sleep(std::chrono::nanoseconds delay) = 0;

    // wall() as seconds since the Unix epoch, as now() gives it.
    double now() const;
};

// The real clock; its sleeps are timers of the shared runtime.
std::shared_ptr<Clock> system_clock();

// Seconds since the Unix epoch with the fraction of a second; 0 before the epoch.
double seconds_since_epoch(std::chrono::system_clock::time_point time);

// The current time as seconds since the Unix epoch; 0 when the system clock is before it.
double now();

} // namespace pelnor
