/*
 * Keeps a wall time, an elapsed monotonic time and a list of sleepers under one mutex. A sleep
 * stores a wall-clock deadline with its promise, and moving the wall time completes those that are
 * due.
 */
#include "FakeClock.h"

namespace pelnor::test {

FakeClock::FakeClock(std::chrono::system_clock::time_point start) : now_(start) {}

std::chrono::system_clock::time_point FakeClock::wall() const {
    std::lock_guard lock(mutex_);
    return now_;
}

Future<void> FakeClock::sleep(std::chrono::nanoseconds delay) {
    Promise<void> promise;
    {
        std::lock_guard lock(mutex_);
        // A zero or negative delay never joins the list: its future is returned already completed.
        if (delay.count() > 0) {
            sleepers_.push_back(
                {now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(delay),
                 promise});
            return promise.future();
        }
    }
    promise.set({});
    return promise.future();
}

std::chrono::steady_clock::time_point FakeClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return std::chrono::steady_clock::time_point(elapsed_);
}

void FakeClock::advance(std::chrono::nanoseconds by) {
    {
        std::lock_guard lock(mutex_);
        elapsed_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
    }
    set(wall() + std::chrono::duration_cast<std::chrono::system_clock::duration>(by));
}

void FakeClock::set(std::chrono::system_clock::time_point to) {
    // Due promises are collected under the lock and completed after it is released, because
    // resumed code may call sleep() or wall(), which take the same mutex.
    std::vector<Promise<void>> due;
    {
        std::lock_guard lock(mutex_);
        now_ = to;
        std::erase_if(sleepers_, [&](const Sleeper& s) {
            // A deadline reached exactly is due: a 5 s sleep stays pending after advance(3 s) and
            // completes after a further 2 s. A jump backwards just leaves sleepers waiting longer.
            if (s.deadline <= now_) {
                due.push_back(s.promise);
                return true;
            }
            return false;
        });
    }
    for (auto& promise : due) {
        promise.set({});
    }
}

std::size_t FakeClock::pending_sleeps() const {
    std::lock_guard lock(mutex_);
    return sleepers_.size();
}

} // namespace pelnor::test
