#pragma once

#include "runtime/Clock.h"

#include <chrono>
#include <mutex>
#include <vector>

namespace pelnor::speech::test {

// A clock whose sleeps end at once, moving its time on by the delay; it keeps every delay it
// was asked for, so that a test sees the waits without spending them.
class InstantClock final : public Clock {
public:
    std::chrono::system_clock::time_point wall() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }

    Future<void> sleep(std::chrono::nanoseconds delay) override {
        {
            std::lock_guard lock(mutex_);
            delays_.push_back(std::chrono::duration<double>(delay).count());
            now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(delay);
        }
        return Future<void>::ready_with({});
    }

    std::vector<double> delays() const {
        std::lock_guard lock(mutex_);
        return delays_;
    }

private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
    std::vector<double> delays_;
};

} // namespace pelnor::speech::test
