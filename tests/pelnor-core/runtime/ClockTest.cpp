/*
 * Checks wall time as seconds since the epoch, sleeps on the system clock, and a fake clock that
 * moves only when told to. Monotonic time is separate from wall time, so setting the wall clock
 * back leaves it alone.
 */
#include "runtime/Clock.h"

#include "FakeClock.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

TEST(Now, SecondsSinceTheEpochWithTheFraction) {
    // 250 ms is a quarter of a second, which a double holds exactly, so the values can be compared
    // with EXPECT_EQ.
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point(1'700'000'000'250ms)), 1'700'000'000.25);
    // A time before the epoch gives 0, not a negative number.
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point(-5s)), 0.0);
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point()), 0.0);
    double before = seconds_since_epoch(system_clock::now());
    double current = now();
    EXPECT_GE(current, before);
    EXPECT_LT(current - before, 60.0);
}

TEST(SystemClock, SleepCompletesAfterTheDelay) {
    auto start = steady_clock::now();
    auto done = system_clock()->sleep(20ms);
    ASSERT_TRUE(done.wait_for(10s));
    EXPECT_GE(steady_clock::now() - start, 20ms);
}

TEST(FakeClock, SleepsCompleteOnlyWhenTimeIsAdvancedPastThem) {
    test::FakeClock clock;
    double start = clock.now();
    auto pause = clock.sleep(30s);
    clock.advance(29s);
    EXPECT_FALSE(pause.ready());
    // 29 + 1 = 30 s: a sleep is over as soon as its time is reached.
    clock.advance(1s);
    EXPECT_TRUE(pause.ready());
    EXPECT_EQ(clock.now() - start, 30.0);
    EXPECT_EQ(clock.pending_sleeps(), 0u);
}

TEST(SystemClock, MonotonicTimeMovesForwardOnTheSteadyClock) {
    auto before = steady_clock::now();
    auto read = system_clock()->monotonic();
    EXPECT_GE(read, before);
    EXPECT_LE(read, steady_clock::now());
}

TEST(FakeClock, MonotonicTimeFollowsAdvanceButNotAWallClockJump) {
    test::FakeClock clock;
    auto start = clock.monotonic();
    clock.advance(5s);
    EXPECT_EQ(clock.monotonic() - start, 5s);
    // Wall time goes back an hour here, yet monotonic time must still read 5 s.
    clock.set(clock.wall() - 1h);
    EXPECT_EQ(clock.monotonic() - start, 5s);
}

} // namespace
} // namespace pelnor
