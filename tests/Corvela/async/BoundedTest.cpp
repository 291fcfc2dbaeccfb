#include "async/Bounded.h"
#include "async/ResumeOnce.h"

#include "AsyncTestApp.h"
#include "FakeClock.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Bounded = test::AsyncTest;

// Finishes after `after` on the clock with `answer`, noting that it reached its end.
QCoro::Task<std::optional<QString>> answerAfter(std::shared_ptr<pelnor::Clock> clock,
                                                std::chrono::seconds after,
                                                std::optional<QString> answer, bool* ended) {
    co_await awaitCore(clock->sleep(after));
    *ended = true;
    co_return answer;
}

QCoro::Task<> workFor(std::shared_ptr<pelnor::Clock> clock, std::chrono::seconds after,
                      bool* ended) {
    co_await awaitCore(clock->sleep(after));
    *ended = true;
}

// Ends only when the test lets it, after the wait has given up on it.
QCoro::Task<> untilReleased(pelnor::Future<void> release, bool* ended) {
    co_await awaitCore(std::move(release));
    *ended = true;
}

// Runs the bounded wait while the test moves the clock by `steps`, one per event-loop turn.
template <class T>
T runWhileAdvancing(QCoro::Task<T> wait, std::shared_ptr<pelnor::test::FakeClock> clock,
                    std::vector<std::chrono::seconds> steps) {
    std::function<void(std::size_t)> step = [&](std::size_t i) {
        if (i < steps.size()) {
            clock->advance(steps[i]);
            QTimer::singleShot(0, [&, i] { step(i + 1); });
        }
    };
    QTimer::singleShot(0, [&] { step(0); });
    return QCoro::waitFor(std::move(wait));
}

TEST_F(Bounded, AnOperationThatFinishesInTimeGivesItsValueAndTheTimerChangesNothing) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    bool ended = false;
    auto result = runWhileAdvancing(
        bounded(clock, 20.0, answerAfter(clock, 1s, QStringLiteral("title"), &ended)), clock, {1s});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, std::optional<QString>(QStringLiteral("title")));
    EXPECT_TRUE(ended);
    // The timer still sleeps out its 19 s and then does nothing.
    EXPECT_EQ(clock->pending_sleeps(), 1u);
    clock->advance(19s);
    EXPECT_EQ(clock->pending_sleeps(), 0u);
    QCoreApplication::processEvents();
}

TEST_F(Bounded, AnOperationThatAnswersNoneInTimeIsAPresentNone) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    bool ended = false;
    auto result = runWhileAdvancing(
        bounded(clock, 25.0, answerAfter(clock, 2s, std::nullopt, &ended)), clock, {2s});
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    clock->advance(23s); // the timer sleeps out its time
    QCoreApplication::processEvents();
}

TEST_F(Bounded, AnOperationThatNeverEndsTimesOut) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    pelnor::Promise<void> release;
    bool ended = false;
    EXPECT_FALSE(runWhileAdvancing(bounded(clock, 8.0, untilReleased(release.future(), &ended)),
                                   clock, {7s, 1s}));
    EXPECT_FALSE(ended);
    // Let it end, so that nothing is left suspended when the test does.
    release.set({});
    EXPECT_TRUE(pelnor::test::waitUntil([&] { return ended; }));
}

TEST_F(Bounded, ATimeOutDropsTheLateResultWhileTheOperationRunsOn) {
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    bool ended = false;
    auto result = runWhileAdvancing(
        bounded(clock, 20.0, answerAfter(clock, 30s, QStringLiteral("late"), &ended)), clock,
        {20s});
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(ended);
    clock->advance(10s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
}

TEST_F(Bounded, AtTheLimitTheFirstToResumeWins) {
    // Both end on the same advance: the operation's sleep was asked for first, so its
    // completion runs first and takes the one resumption; the timer's finds none left.
    auto clock = std::make_shared<pelnor::test::FakeClock>();
    bool ended = false;
    EXPECT_TRUE(runWhileAdvancing(bounded(clock, 20.0, workFor(clock, 20s, &ended)), clock, {20s}));
    EXPECT_TRUE(ended);
}

TEST(ResumeOnce, ResumesTheCallerOnceWithTheFirstValue) {
    pelnor::Promise<int> caller;
    ResumeOnce<int> once(caller);
    once.resume(1);
    once.resume(2);
    auto future = caller.future();
    ASSERT_TRUE(future.ready());
    EXPECT_EQ(future.get().value(), 1);
}

} // namespace
} // namespace corvela
