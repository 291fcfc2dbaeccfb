/*
 * Checks that AsyncGate limits the work in flight and loses no request, first step by step and
 * then from four threads. acquire() gives a future that is ready once a slot is held, and each
 * admitted request owes one release().
 */
#include "async/AsyncGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvela {
namespace {

TEST(AsyncGate, AdmitsTwoAndHandsSlotsToHighRequestsFirst) {
    AsyncGate gate(2);
    EXPECT_TRUE(gate.acquire(false).ready());
    EXPECT_TRUE(gate.acquire(false).ready());
    auto normal1 = gate.acquire(false);
    auto normal2 = gate.acquire(false);
    auto high = gate.acquire(true);
    EXPECT_FALSE(normal1.ready());
    EXPECT_EQ(gate.waiting(), 3);

    // The high request was the last to ask, yet it gets the first freed slot.
    gate.release();
    EXPECT_TRUE(high.ready());
    EXPECT_FALSE(normal1.ready());
    EXPECT_EQ(gate.inFlight(), 2); // handed over, not freed
    gate.release();
    EXPECT_TRUE(normal1.ready());
    EXPECT_FALSE(normal2.ready());
    gate.release();
    EXPECT_TRUE(normal2.ready());
    gate.release();
    gate.release();
    EXPECT_EQ(gate.inFlight(), 0);
}

TEST(AsyncGate, NoReleaseIsLostBetweenTheTestAndTheWait) {
    AsyncGate gate(2);
    constexpr int kRequests = 400;
    std::atomic<int> done = 0;
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRequests / 4; ++i) {
                // 100 requests per thread, high ones from threads 0 and 2. Each releases its slot
                // in its own continuation, which admits the next.
                gate.acquire(t % 2 == 0).then([&](const auto&) {
                    ++done;
                    gate.release();
                });
            }
        });
    }
    // Destroying the threads joins them, so the counts are final.
    threads.clear();
    EXPECT_EQ(done, kRequests);
    EXPECT_EQ(gate.inFlight(), 0);
    EXPECT_EQ(gate.waiting(), 0);
}

} // namespace
} // namespace corvela
