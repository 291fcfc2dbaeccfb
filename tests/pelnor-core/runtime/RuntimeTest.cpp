/*
 * Runs small tasks through the runtime's worker pool, its blocking pool and its coroutines, and
 * reads the outcome back through futures. Results and failures arrive as values: an exception
 * thrown inside a task comes back as an error in the future and does not reach the caller as an
 * exception. Concurrency is shown by tasks that wait for each other, with time limits so that a
 * missing thread does not hang the run. Tasks capture test locals by reference, so each test waits
 * for its tasks before those locals go.
 */
#include "runtime/Runtime.h"
#include "runtime/ThreadName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace pelnor {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, TasksRunOnTwoWorkersNamedPelnorCore) {
    std::mutex mutex;
    std::set<std::thread::id> ids;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<Future<std::string>> futures;
    for (int i = 0; i < 16; ++i) {
        futures.push_back(spawn([&] {
            int now = ++inside;
            int seen = most.load();
            // Raises the maximum without a lock. A failed exchange reloads seen, so with now at 2
            // the loop ends either by storing 2 or by finding that another task already has.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Keeps each task inside long enough for others to overlap with it, otherwise the peak
            // could stay at 1 whatever the number of workers.
            std::this_thread::sleep_for(2ms);
            --inside;
            std::lock_guard lock(mutex);
            ids.insert(std::this_thread::get_id());
            return current_thread_name();
        }));
    }
    for (auto& f : futures) {
        auto name = f.get();
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(*name, "pelnor-core");
    }
    // An upper bound only, as one worker may happen to take all sixteen tasks. That two really run
    // together is left to the next test.
    EXPECT_LE(ids.size(), Runtime::kWorkerCount);
    EXPECT_LE(most.load(), 2);
    EXPECT_EQ(&runtime(), &runtime());
}

TEST(Runtime, TwoTasksRunAtOnce) {
    // Two tasks that each wait for the other: with one worker the first waits in vain.
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    auto meet = [&] {
        std::unique_lock lock(mutex);
        ++arrived;
        changed.notify_all();
        // Waiting releases the mutex, which lets the second task in to raise the count. The result
        // is the predicate's value, so a task that waited ten seconds alone returns false.
        return changed.wait_for(lock, 10s, [&] { return arrived == 2; });
    };
    auto first = spawn(meet);
    auto second = spawn(meet);
    EXPECT_TRUE(first.get().value());
    EXPECT_TRUE(second.get().value());
}

TEST(Runtime, BlockingPoolThreadsCarryTheSameNameAndDoNotQueueBehindEachOther) {
    // Two jobs that each wait for the other can only finish when each has its own thread.
    std::atomic<int> arrived{0};
    auto job = [&] {
        ++arrived;
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (arrived.load() < 2 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        return current_thread_name();
    };
    auto a = spawn_blocking(job);
    auto b = spawn_blocking(job);
    EXPECT_EQ(a.get().value(), "pelnor-core");
    EXPECT_EQ(b.get().value(), "pelnor-core");
    EXPECT_EQ(arrived.load(), 2);
}

TEST(Runtime, AnExceptionInATaskBecomesTaskFailed) {
    auto failed = spawn([]() -> int { throw std::runtime_error("boom"); }).get();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind(), CoreError::Kind::Internal);
    // The display text puts the kind before the message: "internal error: " and then "task failed:
    // boom". The message alone, checked below, lacks that first part.
    EXPECT_EQ(failed.error().display(), "internal error: task failed: boom");

    // An int is no std::exception and has no what() to quote, so a fixed text stands in for the
    // reason.
    auto blocking = spawn_blocking([] { throw 42; }).get();
    ASSERT_FALSE(blocking.has_value());
    EXPECT_EQ(blocking.error().message(), "task failed: unknown failure");
}

TEST(Runtime, ATaskMayFailWithItsOwnError) {
    // The task's own result type is not nested in the future's: the error comes out as it was
    // returned, with no "task failed" put before it.
    auto result = spawn([]() -> CoreResult<int> {
                      return std::unexpected(CoreError::unavailable("no key"));
                  }).get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), CoreError::unavailable("no key"));
}

TEST(Runtime, ATaskRunsOnWhenItsFutureIsDropped) {
    std::atomic<bool> done{false};
    Promise<void> gate;
    {
        // The task blocks on the gate until its future has been destroyed, so done can become true
        // only if the task outlived that future.
        auto dropped = spawn([&, future = gate.future()] { done = future.get().has_value(); });
    }
    gate.set({});
    // With the future gone there is nothing to wait on, so the flag is polled up to a deadline.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(done);
}

// The futures are taken by value and so live in the coroutine's frame across both suspensions.
// Awaiting one yields a result that may hold an error, which is why both are tested before they
// are dereferenced.
Task<int> add_later(Future<int> a, Future<int> b) {
    auto x = co_await a;
    auto y = co_await b;
    if (!x || !y) {
        co_return std::unexpected(CoreError::internal("missing"));
    }
    co_return *x + *y;
}

Task<int> failing_body() {
    // Puts an await before the throw, so the exception arises in the part of the body that follows
    // a co_await.
    co_await spawn([] { return 0; });
    throw std::runtime_error("inside the coroutine");
}

TEST(Task, AwaitsFuturesAndResumesOnAWorker) {
    Promise<int> a;
    Promise<int> b;
    auto sum = spawn(add_later(a.future(), b.future()));
    // Neither promise is set yet, so the sum cannot be ready. The two values then come from
    // different threads and give 2 + 40 = 42.
    EXPECT_FALSE(sum.wait_for(5ms));
    a.set(2);
    std::thread([&] { b.set(40); }).join();
    EXPECT_EQ(sum.get().value(), 42);

    auto failed = spawn(failing_body()).get();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(), "internal error: task failed: inside the coroutine");
}

TEST(Future, ContinuationsRunOnceWithTheFirstResult) {
    Promise<std::string> promise;
    std::vector<std::string> seen;
    promise.future().then([&](const auto& r) { seen.push_back(*r); });
    promise.set(std::string("first"));
    // A second set is ignored, and the continuation added after it still gets "first". That one
    // runs at once, since the list is compared without any wait.
    promise.set(std::string("second"));
    promise.future().then([&](const auto& r) { seen.push_back(*r); });
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first"}));
}

} // namespace
} // namespace pelnor
