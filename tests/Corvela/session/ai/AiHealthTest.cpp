/*
 * Checks the health watch over the AI service and the on-device model: when a probe of the model
 * list is due, what its answer does to reachability, and which status lines come out. A test sets
 * the server's reply, moves the fake clock and runs a check, then compares probe counts,
 * reachability, rejected-key count and messages. Time passes only when a test advances the clock,
 * so the limits are tested to the second without real waiting. Where work goes on in the
 * background, the test waits for a visible sign of it before moving the clock again.
 */
#include "AiTestRig.h"

#include "WaitUntil.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "settings/AiProvider.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Reply = pelnor::test::FakeHttpServer::Reply;
using State = OnDeviceModel::State;

// Starts each test with a tested key on the rig's own server and the settings applied. Tests that
// need another provider or an untested key change the settings afterwards.
class AiHealthTest : public ::testing::Test {
protected:
    // The model is ready, so the fallback can answer while the API is down or its key refused.
    void SetUp() override {
        model->setState(State::Available);
        rig.chooseOpenAi(rig.serverBase(), QStringLiteral("sk-test"), true);
        rig.ai->applyAiSettings();
    }
    // Moves the clock to `at` seconds after the start.
    void at(std::chrono::seconds offset) {
        // The offset counts from the start of the test, not from the previous call: at(199s)
        // followed by at(201s) moves the clock by 2 s. Offsets within a test must therefore not go
        // down.
        rig.clock->advance(start + offset - rig.clock->monotonic());
    }

    // Declared before the rig, which is built from it; members are initialized in the order of
    // their declaration, and `start` in turn needs the rig's clock.
    std::shared_ptr<FakeOnDeviceModel> model = std::make_shared<FakeOnDeviceModel>();
    test::AiTestRig rig{model};
    const std::chrono::steady_clock::time_point start = rig.clock->monotonic();
};

// Probes of a verified service as the clock moves, the replies the server gives, and what the
// watch makes of them.
TEST_F(AiHealthTest, ProbesFollowTheLimitsAndTheReplies) {
    // One check at a given time. When `probed` is false the server's reply is never fetched, so
    // `reachable` and the messages must stay as the step before left them.
    struct Step {
        std::chrono::seconds at;
        int status; // the model list's reply
        bool probed;
        bool reachable;
        int authFailures;
        const char* statusLine; // "" for none
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Both limits are exclusive: no probe at exactly 300 s or 60 s, one a second later. The wait
    // depends on the last result, so at 62 s, one second after a success, the 503 goes unseen. A
    // message marks a change, not a failure: the 500 after the 401 adds no line because the
    // service was already down, and it sets the count of rejected keys back to 0.
    const Case cases[] = {
        {"a reachable service waits more than 300 s",
         {{0s, 200, true, true, 0, ""},
          {300s, 200, false, true, 0, ""},
          {301s, 200, true, true, 0, ""}}},
        {"an unreachable service is tried again after more than 60 s",
         {{0s, 503, true, false, 0, "API unreachable"},
          {60s, 200, false, false, 0, ""},
          {61s, 200, true, true, 0, "API reachable again"},
          {62s, 503, false, true, 0, ""}}},
        {"one rejected key, then a server error",
         {{0s, 401, true, false, 1, "API unreachable"}, {61s, 500, true, false, 0, ""}}},
        {"an answer that is not JSON is a failure", {{0s, 200, true, false, 0, "API unreachable"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto caseModel = std::make_shared<FakeOnDeviceModel>();
        // A rig per case, so that the first step at 0 s finds no earlier probe. The fixture's own
        // rig takes no part in this test.
        test::AiTestRig caseRig(caseModel);
        caseRig.chooseOpenAi(caseRig.serverBase(), QStringLiteral("sk-test"), true);
        caseRig.ai->applyAiSettings();
        const auto caseStart = caseRig.clock->monotonic();
        // The case's name selects the body, so it has to keep the words "not JSON". Its status is
        // 200, which leaves the body as the sole cause of the failure.
        const bool garbage = std::string(c.name).contains("not JSON");
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at.count());
            caseRig.clock->advance(caseStart + step.at - caseRig.clock->monotonic());
            caseRig.answerModels(step.status, garbage ? "<html>not json" : "{\"data\":[]}");
            // Counts are compared as differences, since probes and lines add up over the steps of
            // a case.
            const int probesBefore = caseRig.probes();
            const qsizetype linesBefore = caseRig.statusLines.size();
            caseRig.checkHealth();
            EXPECT_EQ(caseRig.probes() - probesBefore, step.probed ? 1 : 0);
            EXPECT_EQ(caseRig.ai->apiReachable(), step.reachable);
            EXPECT_EQ(caseRig.ai->authFailures(), step.authFailures);
            const QStringList added = caseRig.statusLines.mid(linesBefore);
            if (*step.statusLine) {
                EXPECT_EQ(added, QStringList{QString::fromUtf8(step.statusLine)});
            } else {
                EXPECT_TRUE(added.isEmpty()) << added.join('|').toStdString();
            }
        }
    }
}

// The first 401 counts one failure and marks the API unreachable. The second, 61 s later when a
// retry is due, turns the verified key into a failed one and sets the count back to 0.
TEST_F(AiHealthTest, TwoRejectedKeysInARowMarkTheProviderForANewTest) {
    rig.answerModels(401, R"({"error":{"message":"bad key"}})");
    rig.checkHealth();
    EXPECT_EQ(rig.ai->authFailures(), 1);
    EXPECT_FALSE(rig.ai->apiReachable());
    at(61s);
    rig.checkHealth();
    EXPECT_EQ(rig.ai->authFailures(), 0);
    // Reachable again, but the key counts as refused until the user tests it.
    EXPECT_TRUE(rig.ai->apiReachable());
    const AiProvider openai = AiProvider::find(QStringLiteral("openai"));
    // Asked with the endpoint and key that SetUp saved, since the state belongs to that
    // combination.
    EXPECT_EQ(AiProvider::verificationState(openai, rig.serverBase(), QStringLiteral("sk-test"),
                                            rig.settings),
              AiProvider::Failed);
    EXPECT_EQ(rig.statusLines.last(), QStringLiteral("[AI] The server rejected the API key; check "
                                                     "it in Settings and test again"));
    EXPECT_EQ(rig.ai->aiStatus(), QStringLiteral("On-device model · API key rejected"));
    // No further probes until then.
    at(1000s);
    rig.checkHealth();
    // The two rejected probes and no third, although 939 s have passed since the last one, far
    // more than either limit.
    EXPECT_EQ(rig.probes(), 2);
}

TEST_F(AiHealthTest, AProviderThatNeverAnswersIsUnreachableAfterTheListTimeout) {
    // Holds the server's answer until the test ends, however it ends.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool open = false;
        // Set on the server's side before it takes the mutex and read by the test without it,
        // hence atomic; `open` is guarded by the mutex.
        std::atomic<bool> arrived = false;
    };
    // Shared because the handler stays registered on the fixture's server, which outlives this
    // function's local variables.
    auto gate = std::make_shared<Gate>();
    rig.server.on("GET", "/v1/models", [gate](const auto&) {
        return Reply{.chunks = {"{}"}, .beforeChunk = [gate](std::size_t) {
                         gate->arrived = true;
                         std::unique_lock lock(gate->mutex);
                         gate->released.wait(lock, [&] { return gate->open; });
                         return false;
                     }};
    });
    // Released before the server stops.
    struct Opener {
        std::shared_ptr<Gate> gate;
        // Runs on a failed assertion too, since that returns from the test. Without it the
        // server's handler would wait for `open` without end.
        ~Opener() {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
            gate->released.notify_all();
        }
    } opener{gate};
    auto& arrived = gate->arrived;
    // Started without waiting for its result, because the clock has to move while the check is
    // still pending.
    auto check = rig.ai->checkHealth();
    // Once the request has arrived the check is surely under way, and a pending probe must not
    // change the state yet.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return arrived.load(); }));
    EXPECT_TRUE(rig.ai->apiReachable());
    rig.clock->advance(ApiClient::kListTimeout);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return check.isReady(); }));
    EXPECT_FALSE(rig.ai->apiReachable());
    EXPECT_EQ(rig.statusLines, QStringList{QStringLiteral("API unreachable")});
    // The fallback answers meanwhile, and the status says the API is not in use.
    EXPECT_TRUE(rig.ai->aiAvailable());
    EXPECT_FALSE(rig.ai->apiAvailable());
}

// The first check would be due, as the probe at 0 s in the table above shows, so the on-device
// provider is what prevents it. The second comes at 1000 s, past both limits, which leaves the
// untested key as the reason.
TEST_F(AiHealthTest, NoProbeForTheOnDeviceProviderOrAnUntestedKey) {
    rig.settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("apple"));
    rig.checkHealth();
    rig.chooseOpenAi(rig.serverBase(), QStringLiteral("sk-other"), false);
    at(1000s);
    rig.checkHealth();
    EXPECT_EQ(rig.probes(), 0);
}

// A sleep pending on the clock is the sign that the loop has finished a check and waits for the
// next one. The test changes the model's state during such a sleep, stops one second short of its
// end and then completes it.
TEST_F(AiHealthTest, TheOnDeviceWatchStartsSilentAndAnnouncesEachChange) {
    rig.settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("apple"));
    model->setState(State::NotInstalled);
    rig.ai->startHealthChecks();
    // The first check records the state and waits 5 s.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return rig.clock->pending_sleeps() == 1; }));
    EXPECT_EQ(rig.ai->lastFmOk(), false);
    EXPECT_TRUE(rig.statusLines.isEmpty());
    EXPECT_FALSE(rig.ai->aiAvailable());

    model->setState(State::Available);
    rig.clock->advance(4s);
    // Lets queued work run, so a check that came too early would show up in the next line.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.statusLines.isEmpty());
    rig.clock->advance(1s);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return rig.statusLines.size() == 1; }));
    EXPECT_EQ(rig.statusLines.first(), QStringLiteral("On-device model ready"));
    EXPECT_TRUE(rig.ai->aiAvailable());
    // The next sleep must be on the clock before time moves; otherwise its 30 s would be counted
    // from a later moment and the 29 s step would prove nothing.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return rig.clock->pending_sleeps() == 1; }));

    // Now 30 s between checks: a change 29 s on is not seen yet.
    model->setState(State::Unavailable);
    rig.clock->advance(29s);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.statusLines.size(), 1);
    rig.clock->advance(1s);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return rig.statusLines.size() == 2; }));
    EXPECT_EQ(rig.statusLines.last(),
              QStringLiteral("On-device model unavailable: on-device model unavailable"));
    // Stopping wakes the loop's sleep: it ends without the clock moving.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return rig.clock->pending_sleeps() == 1; }));
    rig.ai->stopHealthChecks();
    EXPECT_TRUE(pelnor::test::waitUntil([&] { return !rig.ai->healthTask().running(); }));
}

// The same 503 outside demo mode adds the line "API unreachable". Here the state changes just the
// same and the list of status lines stays empty.
TEST_F(AiHealthTest, InDemoModeTheMessagesGoToTheLogOnly) {
    rig.demo = true;
    rig.answerModels(503, "down");
    rig.checkHealth();
    EXPECT_FALSE(rig.ai->apiReachable());
    EXPECT_TRUE(rig.statusLines.isEmpty());
}

} // namespace
} // namespace corvela

namespace corvela {
namespace {

// After the setup sheet saved a tested key, the probe it counts as done waits its 300 s; after
// a switch to a key verified before, the next probe is due at once.
TEST_F(AiHealthTest, TheSetupSheetsLastProbeTimesTheNextOne) {
    // markReachable() is given a wall-clock time, while at() is based on the monotonic clock. The
    // cast is there because QDateTime counts in milliseconds.
    const auto wallNow = [&] {
        return QDateTime::fromStdTimePoint(
            std::chrono::time_point_cast<std::chrono::milliseconds>(rig.clock->wall()));
    };
    rig.answerModels(200);
    // A probe 100 s in the past leaves 200 s of the 300 s wait: at 199 s it is 299 s old and
    // nothing is sent, at 201 s it is 301 s old and the probe goes out.
    rig.ai->markReachable(wallNow().addSecs(-100));
    at(199s);
    rig.checkHealth();
    EXPECT_EQ(rig.probes(), 0);
    at(201s);
    rig.checkHealth();
    EXPECT_EQ(rig.probes(), 1);

    // Without a time the next check probes at once, even though the last probe was made at this
    // same clock reading.
    rig.ai->markReachable(std::nullopt);
    rig.checkHealth();
    EXPECT_EQ(rig.probes(), 2);
    EXPECT_TRUE(rig.ai->apiReachable());
    EXPECT_EQ(rig.ai->authFailures(), 0);
}

} // namespace
} // namespace corvela
