/*
 * Drives the AI side of a session through a test rig: settings go in, and the tests look at what
 * comes out in the log, the status lines, the consent prompt and the answers. The usual order is
 * to write the settings, call applyAiSettings() or run a health check, and then look at the
 * result. The switch tests use a fake on-device model; the fallback tests use the llama.cpp one,
 * with a model file and without. Log checks note the length of the log first, because text logged
 * earlier stays in it.
 */
#include "AiTestRig.h"

#include "TestHome.h"
#include "TestModels.h"
#include "WaitUntil.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "platform/ondevice/LlamaChatModel.h"
#include "runtime/Future.h"
#include "settings/AiConsent.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;

TEST(AiSwitches, TheAnsweringAgentFollowsTheSettingAndTheApi) {
    struct Case {
        const char* name;
        std::optional<bool> qaAgent;
        bool verifiedApi;
        const char* logged;
    };
    // The text for "off" ends in a line break on purpose. "[qa] answering agent off" is also the
    // start of "off (no API model)", so without the break an agent that is off for the wrong
    // reason would pass.
    const Case cases[] = {
        {"unset, API model available", std::nullopt, true, "[qa] answering agent on"},
        {"unset, no API model", std::nullopt, false, "[qa] answering agent off (no API model)"},
        {"on, API model available", true, true, "[qa] answering agent on"},
        {"off", false, true, "[qa] answering agent off\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AiTestRig rig(std::make_shared<FakeOnDeviceModel>());
        // std::nullopt leaves the key unwritten, which is not the same as false: with an API
        // model, unset gives "on" while false gives "off".
        if (c.qaAgent) {
            rig.settings.setValue(QStringLiteral("qaAgent"), *c.qaAgent);
        }
        rig.chooseOpenAi(rig.serverBase(), QStringLiteral("sk-test"), c.verifiedApi);
        const qsizetype logBefore = test::loggedText().size();
        rig.ai->applyAiSettings();
        EXPECT_TRUE(test::loggedText().mid(logBefore).contains(QString::fromUtf8(c.logged)));
    }
}

TEST(AiSwitches, StatusMessagesAreShownWhileTheConcernLives) {
    test::AiTestRig rig(std::make_shared<FakeOnDeviceModel>());
    const auto handler = rig.ai->statusMessageHandler();
    handler(QStringLiteral("[翻译/Translate] 正在准备 / Preparing"));
    EXPECT_EQ(rig.statusLines, QStringList{QStringLiteral("Preparing")});
    // The handler is a copy that outlives the object it came from. After the reset a call must do
    // nothing: the one line from before stays, and "Too late" is not even logged.
    rig.ai.reset();
    const qsizetype logBefore = test::loggedText().size();
    handler(QStringLiteral("[翻译/Translate] 太迟 / Too late"));
    EXPECT_EQ(rig.statusLines.size(), 1);
    EXPECT_FALSE(test::loggedText().mid(logBefore).contains(QStringLiteral("Too late")));
}

TEST(AiSwitches, BackOffAndRefusalsReachTheCaptions) {
    test::AiTestRig rig(std::make_shared<FakeOnDeviceModel>());
    rig.ai->applyAiSettings();
    rig.ai->backOffApi(QStringLiteral("cannot connect"), QStringLiteral("翻译/Translate"));
    // The second report of the same failure must not add a second status line.
    rig.ai->backOffApi(QStringLiteral("cannot connect"), QStringLiteral("翻译/Translate"));
    EXPECT_EQ(rig.statusLines, QStringList{QStringLiteral("API unreachable, retrying in 30 s")});
    EXPECT_TRUE(rig.ai->service().backingOff());
    // Exactly the announced 30 s is enough: the back-off is over at its end, not one tick later.
    rig.clock->advance(30s);
    EXPECT_FALSE(rig.ai->service().backingOff());
    // The client of these settings has refused nothing.
    rig.ai->noteApiRefusals();
    EXPECT_EQ(rig.ai->service().refusalTimesInWindow(), 0u);
}

TEST(AiSwitches, ConsentIsAskedOnceForAVerifiedServiceThatNeedsIt) {
    struct Case {
        const char* name;
        bool verified;
        bool eventActive;
        bool demo;
        bool localEndpoint;
        bool onDevice;
        bool asked;
    };
    // Each row after the first changes one thing from it, so a failure points at the condition
    // that was missed.
    const Case cases[] = {
        {"verified, not asked yet", true, false, false, false, false, true},
        {"during a session", true, true, false, false, false, false},
        {"in demo mode", true, false, true, false, false, false},
        {"untested endpoint", false, false, false, false, false, false},
        {"loopback endpoint needs none", true, false, false, true, false, false},
        {"the on-device provider", true, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AiTestRig rig(std::make_shared<FakeOnDeviceModel>());
        rig.eventActive = c.eventActive;
        rig.demo = c.demo;
        rig.chooseOpenAi(c.localEndpoint ? rig.serverBase()
                                         : QStringLiteral("https://api.example.com/v1"),
                         QStringLiteral("sk-test"), c.verified);
        // Written after chooseOpenAi(), so the tested OpenAI setup is still made and only the
        // choice of provider differs.
        if (c.onDevice) {
            rig.settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("apple"));
        }
        rig.ai->applyAiSettings();
        rig.ai->askAiConsentIfNeeded();
        // A row that expects no question passes this wait at once, so the event loop is run once
        // more below to let an unwanted question show up.
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return !c.asked || rig.alert.asked == 1; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(rig.alert.asked, c.asked ? 1 : 0);
        if (c.asked) {
            // The answer is applied: the service is now usable.
            ASSERT_TRUE(pelnor::test::waitUntil([&] {
                return rig.ai->aiStatus() ==
                       QStringLiteral("OpenAI · gpt-5.6-terra · On-device model fallback");
            }));
            rig.ai->askAiConsentIfNeeded();
            QCoreApplication::processEvents();
            EXPECT_EQ(rig.alert.asked, 1);
        }
    }
}

// The real on-device model on the tiny generated GGUF answers when the service is down.
TEST(AiFallback, TheOnDeviceModelAnswersWhileTheServiceIsUnreachable) {
    test::AiTestRig rig(
        std::make_shared<LlamaChatModel>(pelnor::test::test_model("asr-qwen3.gguf")));
    rig.chooseOpenAi(rig.serverBase(), QStringLiteral("sk-test"), true);
    // The failing model list is what makes the health check below call the service unreachable.
    rig.answerModels(503, "down");
    rig.checkHealth();
    ASSERT_FALSE(rig.ai->apiReachable());
    EXPECT_EQ(rig.statusLines, QStringList{QStringLiteral("API unreachable")});
    EXPECT_EQ(rig.ai->aiStatus(), QStringLiteral("On-device model · API not tested"));
    ASSERT_TRUE(rig.ai->aiAvailable());

    auto answer = rig.ai->llm()->chat("You are brief.", "Say hello.", 30.0);
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return answer.ready(); }));
    EXPECT_TRUE(answer.get().has_value()) << answer.get().error().message();
    // Nothing went to the service: the client is not enabled while it is unreachable.
    for (const auto& request : rig.server.requests()) {
        EXPECT_NE(request.path, "/v1/chat/completions");
    }
}

TEST(AiFallback, WithoutAModelFileTheStatusSaysWhereOneGoes) {
    const QString path =
        test::freshFolder("models") + QStringLiteral("/Pelnor/models/on-device/chat.gguf");
    test::AiTestRig rig(std::make_shared<LlamaChatModel>(path.toStdString()));
    // No tested service is chosen, and the model's path lies in a fresh folder with no file
    // written to it, so neither way of answering exists.
    rig.settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("apple"));
    rig.ai->applyAiSettings();
    EXPECT_FALSE(rig.ai->aiAvailable());
    EXPECT_EQ(
        rig.ai->aiStatus(),
        QStringLiteral("Not configured yet. Test the API first, or put a GGUF chat model at ") +
            rig.home.filePath(QStringLiteral("models/on-device/chat.gguf")));
}

} // namespace
} // namespace corvela
