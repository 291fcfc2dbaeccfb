#include "async/MainTask.h"
#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "async/TaskChain.h"

#include "AsyncTestApp.h"
#include "FakeClock.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <vector>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Async = test::AsyncTest;

// Sleeps twice on the clock, noting each wake-up and whether it was cut short.
QCoro::Task<> sleeper(pelnor::Clock& clock, std::vector<bool>* woke,
                      std::shared_ptr<CancellationToken> cancel) {
    for (int i = 0; i < 2; ++i) {
        auto slept = co_await awaitCore(cancellableSleep(clock, 10s, cancel));
        woke->push_back(slept.value_or(false));
        if (cancel->isCancelled()) {
            co_return;
        }
    }
}

void waitUntilFinished(const MainTask& task) {
    QCoro::waitFor([](MainTask t) -> QCoro::Task<> { co_await awaitCore(t.finished()); }(task));
}

TEST_F(Async, ATaskRunsToItsEndUnlessCancelledAndACancelWakesItsSleep) {
    pelnor::test::FakeClock clock;
    std::vector<bool> woke;
    MainTask task = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return sleeper(clock, &woke, std::move(cancel));
    });
    EXPECT_TRUE(task.running());
    clock.advance(10s);
    QTimer::singleShot(0, [&] { task.cancel(); });
    waitUntilFinished(task);
    // The first sleep ran out, the second was woken by the cancel, and no third began.
    EXPECT_EQ(woke, (std::vector<bool>{true, false}));
    EXPECT_FALSE(task.running());
    EXPECT_TRUE(task.cancelled());
}

TEST_F(Async, AnEmptyHandleIsFinishedAndCancellingItIsHarmless) {
    MainTask none;
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.running());
    none.cancel();
    EXPECT_TRUE(none.finished().ready());
}

// A chain step that waits on the clock before noting its number.
QCoro::Task<> note(pelnor::Clock& clock, std::chrono::seconds wait, int number,
                   std::vector<int>* order) {
    co_await awaitCore(clock.sleep(wait));
    order->push_back(number);
}

TEST_F(Async, ChainStepsRunInTheirOrderEvenWhenAnEarlierOneWaitsLonger) {
    pelnor::test::FakeClock clock;
    TaskChain chain;
    std::vector<int> order;
    chain.enqueue([&] { return note(clock, 30s, 1, &order); });
    chain.enqueue([&] { return note(clock, 0s, 2, &order); });
    MainTask last = chain.enqueue([&]() -> QCoro::Task<> {
        order.push_back(3);
        co_return;
    });
    EXPECT_EQ(last, chain.last());
    // The second step has not started: only the first sleeps.
    EXPECT_EQ(clock.pending_sleeps(), 1u);
    EXPECT_TRUE(order.empty());
    QTimer::singleShot(0, [&] { clock.advance(30s); });
    waitUntilFinished(last);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(Async, StepsNotYetStartedAreDroppedWithTheirChain) {
    pelnor::test::FakeClock clock;
    std::vector<int> order;
    MainTask first;
    MainTask second;
    {
        TaskChain chain;
        first = chain.enqueue([&] { return note(clock, 10s, 1, &order); });
        second = chain.enqueue([&] { return note(clock, 0s, 2, &order); });
    }
    QTimer::singleShot(0, [&] { clock.advance(10s); });
    waitUntilFinished(second);
    // The running step ended; the one behind it never ran.
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_FALSE(first.running());
}

} // namespace
} // namespace corvela
