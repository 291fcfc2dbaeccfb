/*
 * Supplies the real clock, whose sleeps are asio timers on the shared runtime, and the conversion
 * of wall time to seconds that both forms of now() use.
 */
#include "runtime/Clock.h"

#include "runtime/Runtime.h"

#include <asio/steady_timer.hpp>

namespace pelnor {

namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point wall() const override {
        return std::chrono::system_clock::now();
    }

    std::chrono::steady_clock::time_point monotonic() const override {
        return std::chrono::steady_clock::now();
    }

    Future<void> sleep(std::chrono::nanoseconds delay) override {
        Promise<void> promise;
        auto timer = std::make_shared<asio::steady_timer>(runtime().io(), delay);
        // The handler holds the timer, because destroying it would cancel the wait and end the
        // sleep early. The error code is ignored, so a cancelled wait also completes the future.
        timer->async_wait([timer, promise](const std::error_code&) { promise.set({}); });
        return promise.future();
    }
};

} // namespace

std::chrono::steady_clock::time_point Clock::monotonic() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(wall().time_since_epoch()));
}

double Clock::now() const {
    return seconds_since_epoch(wall());
}

std::shared_ptr<Clock> system_clock() {
    // One instance for all callers, created on the first call.
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

double seconds_since_epoch(std::chrono::system_clock::time_point time) {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch());
    if (since.count() < 0) {
        return 0.0;
    }
    // Whole seconds plus the nanoseconds of the fraction, so the sum stays exact.
    auto whole = since.count() / 1'000'000'000;
    // For example, 1'500'000'000 ns splits into whole 1 and fraction 500'000'000, which gives 1.5.
    auto fraction = since.count() % 1'000'000'000;
    return static_cast<double>(whole) + static_cast<double>(fraction) / 1e9;
}

double now() {
    return system_clock()->now();
}

} // namespace pelnor
