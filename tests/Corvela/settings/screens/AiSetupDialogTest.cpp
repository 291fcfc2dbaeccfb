/*
 * Drives the setup sheet the way a user does: items are found by name on a loaded screen, clicked
 * and typed into, and the outcome is read back from the view object, the secret store, the
 * settings file, the log and the server's recorded requests. Work finishes asynchronously, so a
 * click that starts a request is followed by waitUntil on the view's state, and settle() comes
 * before the screen is read. Time is a fake clock, so the sheet's delayed closing happens only
 * when a test advances it.
 */
#include "settings/screens/AiSetupView.h"

#include "session/Engine.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include "AnsweringAlert.h"
#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "GatedRecognizers.h"
#include "ModelListRoute.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::FakeHttpServer;
using pelnor::test::waitUntil;
using test::Screen;

// The AI setup sheet on the whole controller in a temporary home, with fakes only at the
// platform edge: the user allows the request, and the service is a loopback server that
// speaks the chat-completions wire format and knows one key.
class AiSetupDialog : public ::testing::Test {
protected:
    // The scripted chat reply is "ok" whatever key arrives; the only 401 comes from the model list
    // route, so a wrong key has to be caught there. English is stored before the engine exists
    // because the tests compare literal texts. The fakes must be in `services` before it is moved
    // into the engine.
    void SetUp() override {
        test::serveModelListForOneKey(server);
        server.script("POST", "/v1/chat/completions",
                      {{.body = R"({"choices":[{"message":{"content":"ok"}}]})"}});
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.recognizers = recognizers;
        services.consentAlert = alert;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    // The order matters: the window goes while the engine behind it still lives, then the clock
    // passes the dismiss delay so that a pending close is not left waiting. Releasing the gate
    // lets a held recognizer start finish, and the wait keeps the engine from being destroyed
    // while that start is still running.
    void TearDown() override {
        screen.reset();
        home.clock->advance(AiSetupSheet::kDismissDelay);
        recognizers->releaseAll();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }

    // Gives null when the QML did not load, so callers assert on the result before using it.
    AiSetupView* load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Settings"), QStringLiteral("AiSetupDialog"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}});
        if (!screen->ready()) {
            return nullptr;
        }
        return screen->window()->property("setup").value<AiSetupView*>();
    }
    // Clears the entry named `name` and types `text` into it.
    void typeInto(const char* name, const QString& text) {
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with its
        // next line.
        ASSERT_TRUE(screen->click(QString::fromLatin1(name)));
        screen->retype(text);
    }
    QString textOf(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("text").toString();
    }
    // Passed to grab() as the way to change language between pictures. Later expectations compare
    // English texts, so the language has to be "en" again once a grab is over.
    void switchLanguage(const QString& lang) {
        engine->services().settings->setValue("defaultLanguage", lang);
        engine->applyAiSettings();
    }
    // The base address ends in /v1, which makes requests land on the two routes set up above,
    // /v1/models and /v1/chat/completions.
    QString endpoint() const { return QString::fromStdString(server.url()) + "/v1"; }

    FakeHttpServer server;
    test::TempHome home;
    std::shared_ptr<test::AnsweringAlert> alert = std::make_shared<test::AnsweringAlert>();
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    // Members are destroyed in reverse order, so the engine goes before the server, home and fakes
    // declared above it; keep it below them.
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

TEST_F(AiSetupDialog, AWrongKeyShowsTheServicesErrorAndARightOneIsTestedSavedAndCloses) {
    AiSetupView* setup = load();
    ASSERT_TRUE(setup);
    ASSERT_EQ(setup->providerId(), "openai");
    EXPECT_TRUE(screen->find(QStringLiteral("api-key-entry"))->isVisible());
    EXPECT_FALSE(screen->find(QStringLiteral("ai-setup-fetch"))->isEnabled()) << "no key typed yet";
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("ai-setup-save"))), "Test & save");
    screen->grab(QStringLiteral("settings"), QStringLiteral("ai-setup"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // The endpoint is replaced first, so that the save below talks to the loopback server and not
    // to the provider's own address.
    typeInto("ai-setup-endpoint", endpoint());
    typeInto("api-key-entry", QStringLiteral("sk-wrong"));
    EXPECT_EQ(setup->apiKey(), "sk-wrong");
    ASSERT_TRUE(screen->click(QStringLiteral("ai-setup-save")));
    // Both conditions are needed: being idle alone would not show that the attempt ended in an
    // error.
    ASSERT_TRUE(waitUntil([&] { return !setup->busy() && !setup->error().isEmpty(); }));
    screen->settle();
    EXPECT_TRUE(screen->find(QStringLiteral("ai-setup-error"))->isVisible());
    EXPECT_EQ(textOf("ai-setup-error-text"), setup->error());
    // The wording differs from the 401 body, which says "Incorrect API key", so this is not the
    // server's message passed through.
    EXPECT_EQ(textOf("ai-setup-error-text"), "invalid API key");
    // A refused key must not reach the secret store.
    EXPECT_EQ(engine->services().secrets->value(QStringLiteral("openai_api_key")), "");
    screen->grab(QStringLiteral("settings"), QStringLiteral("ai-setup-error"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // The right key: Fetch lists the service's models into the model menu.
    typeInto("api-key-entry", QStringLiteral("sk-right"));
    ASSERT_TRUE(screen->click(QStringLiteral("ai-setup-fetch")));
    ASSERT_TRUE(waitUntil([&] { return !setup->fetching(); }));
    EXPECT_EQ(setup->models(), (QStringList{"m-large", "m-small"}));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("ai-setup-models")));
    // The menu's entries appear some time after the click, so the test waits for the entry to
    // exist and lets the layout settle before clicking it.
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("ai-setup-model-m-small").isEmpty(); }));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("ai-setup-model-m-small")));
    EXPECT_EQ(setup->model(), "m-small");
    EXPECT_EQ(textOf("ai-setup-model"), "m-small");

    // Attached before saving, so that a dismissal at any point after the click is counted.
    QSignalSpy dismissed(setup, &AiSetupView::dismissed);
    ASSERT_TRUE(screen->click(QStringLiteral("ai-setup-save")));
    ASSERT_TRUE(
        waitUntil([&] { return setup->step() == static_cast<int>(AiSetupSheet::Step::Done); }));
    screen->settle();
    EXPECT_EQ(setup->stepsDone(), (QList<bool>{true, true, true}));
    EXPECT_EQ(textOf("ai-setup-status-text"), "Connected; AI features are on");
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("ai-setup-save"))), "Done");
    // The fake clock has not moved since the save, so however long the pictures take, the sheet
    // cannot close by itself here.
    EXPECT_TRUE(screen->window()->isVisible()) << "open until 1.2 s have passed";
    screen->grab(QStringLiteral("settings"), QStringLiteral("ai-setup-done"),
                 [this](const QString& lang) { switchLanguage(lang); });

    // The key is in the secret store, and neither in the settings file nor in the log.
    EXPECT_EQ(engine->services().secrets->value(QStringLiteral("openai_api_key")), "sk-right");
    // The chat request comes last, after the key check, and carries the newly typed key as a
    // bearer token.
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/v1/chat/completions");
    EXPECT_EQ(requests.back().header("authorization"), "Bearer sk-right");
    // Writes pending values out, as the test reads the file itself rather than the settings
    // object.
    engine->services().settings->sync();
    QFile settingsFile(home.settingsFilePath());
    ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
    const QByteArray stored = settingsFile.readAll();
    // Finding the chosen model proves that the file holds this setup; without that, the two
    // missing keys below would prove nothing.
    EXPECT_TRUE(stored.contains("m-small"));
    EXPECT_FALSE(stored.contains("sk-right"));
    EXPECT_FALSE(stored.contains("sk-wrong"));
    for (const auto& [level, message] : home.logged()) {
        EXPECT_FALSE(message.contains(u"sk-right")) << message.toStdString();
        EXPECT_FALSE(message.contains(u"sk-wrong")) << message.toStdString();
    }

    // Advancing by exactly the delay is enough to fire the close, and it must fire once.
    home.clock->advance(AiSetupSheet::kDismissDelay);
    ASSERT_TRUE(waitUntil([&] { return dismissed.count() == 1; }));
    EXPECT_FALSE(screen->window()->isVisible());
}

// Changes the provider and key through the view's setters, without typing, and checks that both
// the view's rules and the visible items follow. No request is sent.
TEST_F(AiSetupDialog, TheKeyFieldAndFetchFollowTheProvider) {
    AiSetupView* setup = load();
    ASSERT_TRUE(setup);
    QSignalSpy changed(setup, &AiSetupView::stateChanged);
    setup->setProviderId(QStringLiteral("local"));
    // At least one signal, because a provider change may update several properties and announce
    // more than once.
    EXPECT_GE(changed.count(), 1);
    screen->settle();
    EXPECT_TRUE(setup->showsKey()) << "a local server may want a key";
    EXPECT_TRUE(screen->find(QStringLiteral("api-key-entry"))->isVisible());
    EXPECT_TRUE(setup->canFetch()) << "with an empty key";
    EXPECT_TRUE(screen->find(QStringLiteral("ai-setup-fetch"))->isEnabled());
    EXPECT_EQ(setup->endpointPlaceholder(), AiProvider::find(QStringLiteral("local")).baseUrl);

    setup->setProviderId(QStringLiteral("openai"));
    // A space and a tab make a non-empty string, so a plain emptiness check would wrongly enable
    // Fetch for this provider.
    setup->setApiKey(QStringLiteral(" \t"));
    EXPECT_FALSE(setup->canFetch()) << "blanks are no key";
    setup->setApiKey(QStringLiteral("sk"));
    EXPECT_TRUE(setup->canFetch());
}

} // namespace
} // namespace corvela
