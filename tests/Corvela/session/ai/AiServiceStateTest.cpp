/*
 * Checks two pieces of state kept about the AI service: the back-off after connection failures and
 * the count of requests the service refused. Failures and refusal totals are fed in at chosen
 * times on a fake clock, and the tests compare the returned messages and the state afterwards.
 * Both parts speak up once and then stay quiet, the back-off until a success is reported and the
 * refusals until the session is reset.
 */
#include "session/ai/AiServiceState.h"

#include "FakeClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// Every time below is measured on the monotonic clock, which advance() moves.
class AiServiceStateTest : public ::testing::Test {
protected:
    // Has to stand before `state`, which is constructed from it; both then share one clock.
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    AiServiceState state{clock};
};

TEST_F(AiServiceStateTest, BackOffIsAnnouncedOnceAndEndsThirtySecondsAfterTheLastFailure) {
    enum class Act { Fail, Look, Recover };
    struct Step {
        std::chrono::seconds at; // since the start
        Act act;
        bool announced;
        bool backingOff;
    };
    // Each failure sets the end to 30 s after itself: the one at 10 s moves it from 30 s to 40 s,
    // and at exactly 40 s it is over. Recovering at 50 s does not cut short the wait that runs to
    // 75 s; it only makes the next failure worth announcing, as the one at 80 s shows.
    const Step steps[] = {
        {0s, Act::Fail, true, true},
        {10s, Act::Fail, false, true}, // extends the back-off to 40 s
        {35s, Act::Look, false, true},
        {39s, Act::Look, false, true},
        {40s, Act::Look, false, false},
        {45s, Act::Fail, false, true}, // still failing: no second announcement
        {50s, Act::Recover, false, true},
        {80s, Act::Fail, true, true}, // after a success the next failure is news again
        {110s, Act::Look, false, false},
    };
    const auto start = clock->monotonic();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.count());
        clock->advance(start + step.at - clock->monotonic());
        // Stays empty for Look and Recover, so those steps can be compared in the same way as a
        // failure without an announcement.
        std::optional<QString> line;
        if (step.act == Act::Fail) {
            line = state.backOff(QStringLiteral("cannot connect to 127.0.0.1"),
                                 QStringLiteral("翻译/Translate"));
        } else if (step.act == Act::Recover) {
            state.recovered();
        }
        EXPECT_EQ(line.has_value(), step.announced);
        EXPECT_EQ(state.backingOff(), step.backingOff);
    }
}

// Jumps of the wall clock in both directions must neither end nor lengthen the wait. Only the 29 s
// and 1 s advances count, and together they make up the 30 s.
TEST_F(AiServiceStateTest, SettingTheWallClockMovesNoBackOff) {
    ASSERT_TRUE(state.backOff(QStringLiteral("timeout"), QStringLiteral("翻译/Translate")));
    clock->set(clock->wall() + 1h);
    EXPECT_TRUE(state.backingOff());
    clock->set(clock->wall() - 2h);
    clock->advance(29s);
    EXPECT_TRUE(state.backingOff());
    clock->advance(1s);
    EXPECT_FALSE(state.backingOff());
}

TEST_F(AiServiceStateTest, TheFirstBackOffLineNamesTheAreaAndTheError) {
    EXPECT_EQ(state.backOff(QStringLiteral("timeout after 15s (127.0.0.1)"),
                            QStringLiteral("翻译/Translate")),
              QStringLiteral("[翻译/Translate] API 连不上：timeout after 15s (127.0.0.1) — 30 "
                             "秒后自动重试 / API unreachable, retrying in 30 s"));
}

// `clientCount` is the client's running total, not the number of new refusals: 1 followed by 3
// means two more. `resetBefore` takes effect at the step's time, just before the total is
// reported.
struct RefusalStep {
    std::chrono::seconds at;
    std::uint64_t clientCount;
    bool resetBefore = false;
    bool notice = false;
    std::size_t inWindow = 0;
};

struct RefusalCase {
    const char* name;
    std::vector<RefusalStep> steps;
};

TEST_F(AiServiceStateTest, RefusalsGiveOneNoticeWhenMoreThanFourFallInTwoMinutes) {
    // At 180 s the four refusals from 0 s have left the window, so the fifth stands alone. After
    // the reset the window is empty but the last total of 11 is kept, so 16 adds five and not
    // sixteen. A total that falls from 3 to 0 adds nothing and becomes the new base, so the
    // following 1 makes four in the window.
    const RefusalCase cases[] = {
        {"five within two minutes",
         {{0s, 1, false, false, 1},
          {20s, 3, false, false, 3},
          {40s, 4, false, false, 4},
          {100s, 5, false, true, 5}}},
        {"four do not", {{0s, 2, false, false, 2}, {60s, 4, false, false, 4}}},
        {"a fifth three minutes after the first four",
         {{0s, 4, false, false, 4}, {180s, 5, false, false, 1}}},
        {"sixty at once are recorded fifty times", {{0s, 60, false, true, 50}}},
        {"no second notice until the session reset",
         {{0s, 5, false, true, 5}, {10s, 11, false, false, 11}, {20s, 16, true, true, 5}}},
        {"a new client starting from zero is followed down",
         {{0s, 3, false, false, 3}, {10s, 0, false, false, 3}, {20s, 1, false, false, 4}}},
        {"the same count again changes nothing",
         {{0s, 2, false, false, 2}, {30s, 2, false, false, 2}}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseClock = std::make_shared<pelnor::test::FakeClock>();
        // A new state for each case, because the last total, the window and the notice already
        // given carry over from step to step.
        AiServiceState fresh(caseClock);
        const auto start = caseClock->monotonic();
        for (const RefusalStep& step : c.steps) {
            SCOPED_TRACE(step.at.count());
            caseClock->advance(start + step.at - caseClock->monotonic());
            if (step.resetBefore) {
                fresh.resetSession();
            }
            const auto notice = fresh.noteRefusals(step.clientCount);
            EXPECT_EQ(notice.has_value(), step.notice);
            EXPECT_EQ(fresh.refusalTimesInWindow(), step.inWindow);
        }
    }
}

// The rise from 3 to 7 adds four refusals 30 s later, so all seven lie in the window and both
// numbers in the warning are 7. The notice for the user is compared at its beginning and end only.
TEST_F(AiServiceStateTest, TheRefusalNoticeCountsTheWindowAndTheClientTotal) {
    ASSERT_FALSE(state.noteRefusals(3).has_value());
    clock->advance(30s);
    const auto notice = state.noteRefusals(7);
    ASSERT_TRUE(notice.has_value());
    EXPECT_EQ(notice->warning,
              QStringLiteral("[translate] the API declined 7 requests in two minutes (7 so far)"));
    EXPECT_TRUE(
        notice->notice.startsWith(QStringLiteral("[翻译/Translate] 模型服务拒绝了多句字幕")));
    EXPECT_TRUE(notice->notice.endsWith(QStringLiteral("If this goes on, choose another model in "
                                                       "Settings")));
}

} // namespace
} // namespace corvela
