/*
 * Checks how cancellation travels through runTaskGroup: from the caller to its tasks, and from a
 * failed task to the one still running. The first argument is the number of tasks, the second how
 * many may run at once. Promises put the steps of the threads in order instead of sleeps. The
 * 60-second limits only turn a hang into a failure.
 */
#include "hub/common/TaskGroup.h"
#include "hub/common/CancellationError.h"
#include "hub/common/CurrentCancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>

namespace pelnor::speech {
namespace {

using namespace std::chrono_literals;

TEST(TaskGroup, ACancelledCallerRunsNoTask) {
    auto caller = std::make_shared<CancellationToken>();
    caller->cancel();
    CancellationScope scope(caller);
    std::atomic<int> ran{0};
    // The token is cancelled before the group starts, so the error has to come from the group
    // itself and not from a task.
    EXPECT_THROW(runTaskGroup(3, 2, [&](std::size_t) { ++ran; }), CancellationError);
    EXPECT_EQ(ran.load(), 0);
}

TEST(TaskGroup, TheFirstFailureCancelsTheRunningTaskAndStartsNoMore) {
    std::promise<void> secondStarted;
    auto started = secondStarted.get_future().share();
    std::atomic<bool> secondSawCancel{false};
    std::atomic<int> thirdRan{0};
    EXPECT_THROW(
        runTaskGroup(3, 2,
                     [&](std::size_t index) {
                         if (index == 0) {
                             // The failure waits until the second task is running; otherwise the
                             // group might stop before starting it, and nothing would be left to
                             // cancel.
                             ASSERT_EQ(started.wait_for(60s), std::future_status::ready);
                             throw std::runtime_error("the first failure");
                         }
                         if (index == 1) {
                             // Shared with the action, which may still be finishing
                             // on the cancelling thread when this task returns.
                             auto cancelled = std::make_shared<std::promise<void>>();
                             auto seen = cancelled->get_future();
                             CancellationToken::Registration watch(
                                 currentCancellation(), [cancelled] { cancelled->set_value(); });
                             // Signalled only after the watch is registered, so the first task's
                             // failure cannot cancel the group before this task is listening.
                             secondStarted.set_value();
                             secondSawCancel = seen.wait_for(60s) == std::future_status::ready;
                             return;
                         }
                         // Two tasks fill the group, and the second returns only after seeing the
                         // cancellation, so no place is free for this one before the group has
                         // failed.
                         ++thirdRan;
                     }),
        std::runtime_error);
    // Relies on runTaskGroup waiting for the running task before it throws; the task also uses
    // locals of this test by reference.
    EXPECT_TRUE(secondSawCancel.load());
    EXPECT_EQ(thirdRan.load(), 0);
}

TEST(TaskGroup, CancellingTheCallerReachesTheRunningTasks) {
    auto caller = std::make_shared<CancellationToken>();
    CancellationScope scope(caller);
    std::promise<void> running;
    auto cancelCaller = std::async(std::launch::async, [&] {
        running.get_future().wait();
        caller->cancel();
    });
    EXPECT_THROW(runTaskGroup(1, 1,
                              [&](std::size_t) {
                                  auto cancelled = std::make_shared<std::promise<void>>();
                                  auto seen = cancelled->get_future();
                                  CancellationToken::Registration watch(
                                      currentCancellation(),
                                      [cancelled] { cancelled->set_value(); });
                                  // Lets the helper thread cancel the caller only now, when the
                                  // task is running and its watch is in place.
                                  running.set_value();
                                  ASSERT_EQ(seen.wait_for(60s), std::future_status::ready);
                                  // The task has to notice the cancellation itself: here it leaves
                                  // with CancellationError instead of returning normally.
                                  checkCancellation(*currentCancellation());
                              }),
                 CancellationError);
    // Passes on an exception of the helper thread, which the future's destructor would drop.
    cancelCaller.get();
}

} // namespace
} // namespace pelnor::speech
