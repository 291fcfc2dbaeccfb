/*
 * Checks that a QCoro coroutine can await a pelnor future through awaitCore() and resume on the
 * thread running the Qt event loop, and that a sleep on the fake clock ends once that clock is
 * advanced.
 */
#include "async/CoreAwait.h"

#include "FakeClock.h"
#include "runtime/Runtime.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace corvela {
namespace {

using namespace std::chrono_literals;

class CoreAwait : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QCoreApplication refers to argc and argv for its whole life, so they are static like the
        // pointer to it.
        static int argc = 1;
        static char name[] = "test_async";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) {
            app_ = new QCoreApplication(argc, argv);
        }
    }
    static inline QCoreApplication* app_ = nullptr;
};

QCoro::Task<int> doubled(pelnor::Future<int> value, QThread** resumedOn) {
    auto result = co_await awaitCore(std::move(value));
    *resumedOn = QThread::currentThread();
    co_return result.value_or(-1) * 2;
}

TEST_F(CoreAwait, ResumesOnTheMainThreadWithTheCoreResult) {
    QThread* resumedOn = nullptr;
    auto task = doubled(pelnor::spawn([] { return 21; }), &resumedOn);
    EXPECT_EQ(QCoro::waitFor(std::move(task)), 42);
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

QCoro::Task<bool> backOff(pelnor::Clock& clock) {
    auto slept = co_await awaitCore(clock.sleep(30s));
    co_return slept.has_value();
}

TEST_F(CoreAwait, AThirtySecondPauseOnTheFakeClockTakesNoTime) {
    pelnor::test::FakeClock clock;
    auto started = std::chrono::steady_clock::now();
    auto task = backOff(clock);
    // QCoro tasks start at once, so backOff() already sleeps here. The timer fires only inside
    // waitFor()'s event loop, so the clock moves while the task is being awaited.
    QTimer::singleShot(0, [&] { clock.advance(30s); });
    EXPECT_TRUE(QCoro::waitFor(std::move(task)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

} // namespace
} // namespace corvela
