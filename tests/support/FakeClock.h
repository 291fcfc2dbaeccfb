#pragma once

#include "runtime/Clock.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace pelnor::test {

// A clock that moves only when the test says so. Sleeps complete when advance() passes
// their deadline, on the test's thread. advance() moves the wall and the monotonic time
// together; set() is a jump of the wall clock alone, as when the user sets the time.
class FakeClock final : public Clock {
public:
    explicit FakeClock(
        std::chrono::system_clock::time_point start =
            std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));

    std::chrono::system_clock::time_point wall() const override;
    std::chrono::steady_clock::time_point monotonic() const override;
    Future<void> sleep(std::chrono::nanoseconds delay) override;

    void advance(std::chrono::nanoseconds by);
    void set(std::chrono::system_clock::time_point to);
    std::size_t pending_sleeps() const;

private:
    struct Sleeper {
        std::chrono::system_clock::time_point deadline;
        Promise<void> promise;
    };

    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_;
    std::chrono::steady_clock::duration elapsed_{};
    std::vector<Sleeper> sleepers_;
};

} // namespace pelnor::test
