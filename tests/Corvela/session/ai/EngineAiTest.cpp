/*
 * Runs the whole controller against fake HTTP servers and checks which model answers and what the
 * settings hold afterwards. Each test prepares a temporary home and its services first, because
 * the engine takes the services over by move, and then calls start() and waits for the launch work
 * to show its effect. A server handler may block while the test goes on, so the two meet through
 * an atomic, a lock or the recorded requests. The timeout in the first test runs on the home's
 * clock, which the test advances itself.
 */
#include "session/Engine.h"

#include "ChosenProvider.h"
#include "FakeHttpServer.h"
#include "StatusLines.h"
#include "TempHome.h"
#include "settings/AiProvider.h"
#include "settings/ApiClient.h"
#include "settings/Settings.h"
#include "settings/SyncFolderSettings.h"

#include "QtTestFiles.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QSignalSpy>

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace corvela {
namespace {

using Reply = pelnor::test::FakeHttpServer::Reply;

using test::statusLines;

// A provider that answers garbage, fails, or never answers: the controller comes up, says the
// service is unreachable, goes on with the on-device model, and keeps the user's settings.
TEST(EngineAi, AProviderThatAnswersGarbageOrHangsLeavesTheControllerUpAndSaysSo) {
    enum class Answer { Garbage, ServerError, Never };
    for (const Answer answer : {Answer::Garbage, Answer::ServerError, Answer::Never}) {
        SCOPED_TRACE(static_cast<int>(answer));
        test::TempHome home;
        pelnor::test::FakeHttpServer server;
        // Holds a hanging answer until the test ends, however it ends.
        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            // Read and written under the mutex; arrived is atomic instead because the test polls
            // it without the lock.
            bool open = false;
            std::atomic<bool> arrived = false;
        };
        auto gate = std::make_shared<Gate>();
        // Destroyed before the server, which was declared earlier, so a handler still waiting is
        // let go before the server goes away. This also holds when a failed ASSERT leaves the test
        // early. The handler shares ownership of the gate, so it can still use it afterwards.
        struct Opener {
            std::shared_ptr<Gate> gate;
            ~Opener() {
                std::lock_guard lock(gate->mutex);
                gate->open = true;
                gate->opened.notify_all();
            }
        } opener{gate};
        server.on("GET", "/v1/models", [answer, gate](const auto&) {
            gate->arrived = true;
            switch (answer) {
            case Answer::Garbage:
                return Reply{.status = 200, .body = "\x89PNG garbage", .contentType = "text/plain"};
            case Answer::ServerError:
                return Reply{
                    .status = 500, .body = "<html>oops</html>", .contentType = "text/html"};
            case Answer::Never:
                break;
            }
            return Reply{.chunks = {"{}"}, .beforeChunk = [gate](std::size_t) {
                             std::unique_lock lock(gate->mutex);
                             // The condition covers a gate opened before this wait began, when the
                             // notification would be missed, and wake-ups without a cause.
                             gate->opened.wait(lock, [&] { return gate->open; });
                             return false;
                         }};
        });

        const QString endpoint = test::openAiEndpoint(server);
        const AiProvider openai = AiProvider::find(QStringLiteral("openai"));
        Services services = home.services();
        services.settings->setValue(QStringLiteral("defaultLanguage"), QStringLiteral("en"));
        test::chooseProvider(services, {.id = openai.id, .endpoint = endpoint});
        Engine engine(std::move(services));
        EXPECT_EQ(engine.aiStatus(),
                  QStringLiteral("OpenAI · gpt-5.6-terra · On-device model fallback"));

        engine.start();
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return gate->arrived.load(); }));
        if (answer == Answer::Never) {
            // The timeout has to be sleeping on the clock before the clock moves; an advance made
            // earlier would not count towards it, and the probe would go on hanging.
            ASSERT_TRUE(pelnor::test::waitUntil([&] { return home.clock->pending_sleeps() > 0; }));
            home.clock->advance(ApiClient::kListTimeout);
        }
        ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine.apiReachable(); }));
        EXPECT_EQ(statusLines(engine).count(QStringLiteral("API unreachable")), 1)
            << statusLines(engine).join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(home.hasLogLine(QStringLiteral("[AI] API 暂时连不上，改用本机模型 / API "
                                                   "unreachable")));
        EXPECT_EQ(home.logLines(QStringLiteral("[health] API probe failed: ")).size(), 1);
        EXPECT_TRUE(engine.aiAvailable());
        EXPECT_FALSE(engine.apiAvailable());
        EXPECT_EQ(engine.aiStatus(), QStringLiteral("On-device model · API not tested"));

        // Nothing the user set up is lost: the service stays chosen and verified.
        Settings reread(home.settingsFilePath());
        // reread is a second object on the same file, so the engine's settings are synced before
        // its values are compared.
        engine.services().settings->sync();
        EXPECT_EQ(reread.string(QStringLiteral("apiProvider")), openai.id);
        EXPECT_EQ(
            AiProvider::verificationState(openai, endpoint, QStringLiteral("sk-test"), reread),
            AiProvider::Verified);
    }
}

// A settings file planted in the sync folder points the chosen provider at another address and
// claims a tested key there: another installation's signature of the very key kept on this
// computer, as a writer that guessed the key could make. Until the user tests the key at that
// address, the key goes nowhere near it: the controller answers with the on-device model.
TEST(EngineAi, ASyncedEndpointGetsNoKeyBeforeTheUserTestsIt) {
    test::TempHome home;
    pelnor::test::FakeHttpServer trusted;
    pelnor::test::FakeHttpServer planted;
    // Both servers answer alike with a usable model list, so the planted address cannot be passed
    // over merely because it failed.
    for (pelnor::test::FakeHttpServer* server : {&trusted, &planted}) {
        server->fallback([](const auto&) {
            return Reply{.status = 200,
                         .body = R"({"data":[{"id":"gpt-5.6-terra"}]})",
                         .contentType = "application/json"};
        });
    }
    const QString elsewhere = test::openAiEndpoint(planted);
    const QString folder = home.path("sync");
    ASSERT_TRUE(QDir().mkpath(folder));
    SyncFolderSettings::Payload payload;
    // An hour ahead of now, so the planted file is newer than the settings made in this test.
    payload.updatedAt = QDateTime::currentDateTimeUtc().addSecs(3600);
    payload.device = QStringLiteral("elsewhere");
    payload.defaults.insert(QStringLiteral("apiBaseUrl"), elsewhere);
    // Settings from a different file, so the signature covers the right address and the right key
    // but is made by another installation.
    const Settings otherInstallation(home.path("elsewhere/Pelnor.json"));
    payload.defaults.insert(
        QStringLiteral("apiVerifiedSig_openai"),
        apiVerificationSignature(elsewhere, QStringLiteral("sk-test"), otherInstallation));
    pelnor::test::writeBytes(folder + "/settings.json", SyncFolderSettings::encode(payload));
    pelnor::test::writeBytes(home.path("data/Pelnor/kb/Weekly/2025-03-07 0905 Plan.md"),
                             "# Plan\n\n## 笔记 / Notes\n\nThe harbour crane ships on Friday.\n");

    Services services = home.services();
    test::chooseProvider(services, {.endpoint = test::openAiEndpoint(trusted)});
    services.settings->setValue(QStringLiteral("syncFolder"), folder);
    Engine engine(std::move(services));
    // Connected before start(), so the signal cannot come and go unseen.
    QSignalSpy applied(&engine, &Engine::syncedSettingsApplied);
    engine.start();
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return applied.count() == 1; }));
    // Without this the test could pass simply because the planted address was never taken over.
    ASSERT_EQ(engine.services().settings->string(QStringLiteral("apiBaseUrl")), elsewhere)
        << "the planted file was applied";

    engine.knowledge().setTargetProject(QStringLiteral("Weekly"));
    // The answer expected below is the first scripted text, which shows that the on-device model
    // gave it.
    home.onDeviceModel->script({std::string("Friday."), std::string(" ")});
    EXPECT_EQ(QCoro::waitFor(engine.askKnowledgeBase(QStringLiteral("When does the crane ship?"))),
              QStringLiteral("Friday."));
    // Requests of the launch work may still be on their way, so the server's list is read once
    // that work has ended.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !engine.launchChain().running(); }));
    for (const auto& request : planted.requests()) {
        EXPECT_EQ(request.header("authorization").find("sk-test"), std::string::npos)
            << request.method << ' ' << request.path;
    }
    // Stricter than the loop, which looks for the key: not even a request without it may reach the
    // planted server.
    EXPECT_TRUE(planted.requests().empty());
}

} // namespace
} // namespace corvela
