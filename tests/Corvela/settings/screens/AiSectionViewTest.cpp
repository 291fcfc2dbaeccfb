/*
 * Drives the AI settings section as a user would, by clicks and typing, with a real Engine behind
 * it and a loopback HTTP server as the provider. What the user enters goes into Settings; pressing
 * Test sends requests, and the outcome decides whether the key enters the SecretStore and a
 * signature is stored. The engine reads the same settings and secrets, so the tests check the
 * texts on screen, the stored values and the engine's availability side by side. A test prepares
 * its settings first, then calls load(), and only then uses the screen helpers.
 */
#include "settings/screens/AiSection.h"

#include "platform/ondevice/FakeOnDeviceModel.h"
#include "session/Engine.h"
#include "settings/AiConsent.h"
#include "settings/AiProvider.h"
#include "settings/ApiClient.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include "AnsweringAlert.h"
#include "FakeHttpServer.h"
#include "GatedRecognizers.h"
#include "ModelListRoute.h"
#include "Screen.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using pelnor::test::FakeHttpServer;
using pelnor::test::waitUntil;
using test::Screen;

// The AI section on the whole controller in a temporary home. The service is a loopback
// server speaking the chat-completions wire format that knows one key; below "/html" it
// answers its model list with a web page.
class AiSectionView : public ::testing::Test {
protected:
    // Settings must be complete before the Engine is built from them. The language is fixed to
    // English because the tests compare whole status texts.
    void SetUp() override {
        test::serveModelListForOneKey(server);
        server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{.body = R"({"choices":[{"message":{"content":"ok"}}]})"};
        });
        server.on("GET", "/html/models", [](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply{.body = kPage};
        });
        // Starts without an on-device model, so an available AI service in a test can only be the
        // provider's API.
        home.onDeviceModel->setState(OnDeviceModel::State::Unavailable);
        Services services = home.services();
        services.settings->setValue("defaultLanguage", QStringLiteral("en"));
        services.settings->setValue("apiProvider", QStringLiteral("openai"));
        services.recognizers = recognizers;
        services.consentAlert = alert;
        // Both pointers are copied before services is moved into the engine; the tests go on to
        // read and change the very objects the engine uses.
        settings = services.settings;
        secrets = services.secrets;
        engine = std::make_unique<Engine>(std::move(services));
        engine->applyAiSettings();
    }
    // The screen goes first because it holds a bare pointer to the engine. The gated recognizers
    // are then released, since a start still held back would keep the wait below from ending, and
    // the engine must not be destroyed while a start is running.
    void TearDown() override {
        screen.reset();
        recognizers->releaseAll();
        EXPECT_TRUE(waitUntil([this] { return !engine->recognizer().lastStart().running(); }));
    }
    // Kept apart from SetUp so that a test can store values before the screen first reads them.
    void load() {
        screen = std::make_unique<Screen>(
            QStringLiteral("Pelnor.Settings"), QStringLiteral("AiSectionView"),
            QVariantMap{{QStringLiteral("engine"), QVariant::fromValue(engine.get())}},
            QSize(540, 0));
        ASSERT_TRUE(screen->ready());
    }
    // The section belongs to the screen's root item, so the pointer is good only while the screen
    // exists.
    AiSection* section() const { return screen->root()->property("section").value<AiSection*>(); }
    // Clears the entry named `name` and types `text` into it.
    void typeInto(const char* name, const QString& text) {
        ASSERT_TRUE(screen->click(QString::fromLatin1(name)));
        screen->retype(text);
    }
    // Presses Test and waits for its outcome.
    void test() {
        // The outcome arrives asynchronously: the task has to end first, and settling then lets
        // the screen take up the new status before a test reads it.
        ASSERT_TRUE(screen->click(QStringLiteral("ai-test")));
        ASSERT_TRUE(waitUntil([this] { return !section()->testTask().running(); }));
        screen->settle();
    }
    QString textOf(const char* name) const {
        return screen->find(QString::fromLatin1(name))->property("text").toString();
    }
    // isVisible() is false as well when a parent item is hidden, so a row inside a hidden group
    // counts as not shown.
    bool shows(const char* name) const {
        return screen->find(QString::fromLatin1(name))->isVisible();
    }
    void grab(const char* name) {
        screen->settle();
        // The callback lets the picture be taken in another language: the setting is changed and
        // the engine told to apply it.
        screen->grab(QStringLiteral("settings"), QString::fromLatin1(name),
                     [this](const QString& lang) {
                         settings->setValue("defaultLanguage", lang);
                         engine->applyAiSettings();
                     });
    }
    // The path picks the server's behaviour: "/v1" speaks the API, "/html" answers the model list
    // with a web page.
    QString endpoint(const char* path = "/v1") const {
        return QString::fromStdString(server.url()) + QString::fromLatin1(path);
    }

    // Used twice: served as the model list, and parsed by a test to learn which error its text
    // gives.
    static constexpr const char* kPage = "<!doctype html><html><body>Sign in</body></html>";

    // Members are destroyed from the last to the first, so the order matters: the screen goes
    // before the engine it points to, and the engine before the home and the server it works with.
    FakeHttpServer server;
    test::TempHome home;
    std::shared_ptr<test::AnsweringAlert> alert = std::make_shared<test::AnsweringAlert>();
    std::shared_ptr<test::GatedRecognizers> recognizers =
        std::make_shared<test::GatedRecognizers>();
    std::shared_ptr<Settings> settings;
    std::shared_ptr<SecretStore> secrets;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Screen> screen;
};

// Follows one service through its states in a single session: untested, refused, passed, edited,
// and refused after having passed. The steps build on one another, so their order cannot be
// changed.
TEST_F(AiSectionView, OnlyAPassingTestStoresTheKeyAndOnlyInTheSecretStore) {
    load();
    const AiProvider openai = AiProvider::find(QStringLiteral("openai"));
    EXPECT_EQ(Screen::accessibleName(screen->find(QStringLiteral("ai-provider"))), "ai-provider");
    EXPECT_EQ(textOf("ai-status"), "not tested: used once it passes");
    EXPECT_TRUE(shows("ai-fallback")) << "an on-device model is installed";
    EXPECT_EQ(textOf("ai-on-device"), "on-device model unavailable");
    grab("ai-untested");

    typeInto("ai-endpoint", endpoint());
    // The endpoint is saved while typing, unlike the key, which is stored only after a passing
    // test.
    EXPECT_EQ(settings->string("apiBaseUrl"), endpoint()) << "stored at every keystroke";
    typeInto("api-key-entry", QStringLiteral("sk-wrong"));
    test();
    EXPECT_EQ(textOf("ai-status"), "✗ invalid API key");
    EXPECT_EQ(secrets->value(QStringLiteral("openai_api_key")), "");
    EXPECT_FALSE(settings->isStored(AiProvider::verifiedSignatureKey(openai)))
        << "a key never verified is not marked as refused";
    grab("ai-refused");

    typeInto("api-key-entry", QStringLiteral("sk-right"));
    EXPECT_EQ(textOf("ai-status"), "not tested: used once it passes") << "an edit resets it";
    test();
    // The default model is not among the two listed: passed, with the note.
    EXPECT_EQ(section()->statusTone(), "warning");
    EXPECT_EQ(textOf("ai-status"), "passed and saved (2 models); note: model " +
                                       openai.defaultModel + " is not in the list");
    EXPECT_EQ(textOf("ai-model-caption"), "endpoint reports 2 models, pick one from the menu");
    EXPECT_EQ(secrets->value(QStringLiteral("openai_api_key")), "sk-right");
    // The stored signature covers the endpoint and the key together; computing it again from both
    // must give the same text.
    EXPECT_EQ(settings->string(AiProvider::verifiedSignatureKey(openai)),
              apiVerificationSignature(endpoint(), QStringLiteral("sk-right"), *settings));
    EXPECT_TRUE(engine->ai().apiAvailable()) << "the controller uses the tested service";
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The test ends with a real chat request, so a readable model list alone is not enough to
    // pass.
    EXPECT_EQ(requests.back().path, "/v1/chat/completions");
    grab("ai-passed");

    // A model from the menu; the verification stays.
    ASSERT_TRUE(screen->click(QStringLiteral("ai-models")));
    // The menu's entries may not exist right after the click, so the wait uses findAll, which can
    // come back empty.
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("ai-model-m-small").isEmpty(); }));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("ai-model-m-small")));
    EXPECT_EQ(settings->string("apiModel"), "m-small");
    EXPECT_EQ(textOf("ai-model"), "m-small");
    // Picking a model replaces the outcome of the last test with the resting status. The signature
    // does not cover the model, so the key still counts as verified.
    EXPECT_EQ(textOf("ai-status"), "verified; AI features use this API");

    // The state follows the signature: one character off and back again.
    typeInto("api-key-entry", QStringLiteral("sk-righ"));
    // The shortened key gives another signature, so it counts as untested; typing the missing
    // letter restores the match without a new request.
    EXPECT_EQ(textOf("ai-status"), "not tested: used once it passes");
    screen->type(QStringLiteral("t"));
    EXPECT_EQ(textOf("ai-status"), "verified; AI features use this API");

    // The key is in the secret store, and in neither the settings file nor the log.
    settings->sync();
    QFile file(home.settingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    // Shows that the file is up to date, which gives the two searches for a key below their
    // meaning.
    EXPECT_TRUE(stored.contains("m-small"));
    EXPECT_FALSE(stored.contains("sk-right"));
    EXPECT_FALSE(stored.contains("sk-wrong"));
    for (const auto& [level, message] : home.logged()) {
        EXPECT_FALSE(message.contains(u"sk-right")) << message.toStdString();
        EXPECT_FALSE(message.contains(u"sk-wrong")) << message.toStdString();
    }

    // Once verified, a refusal of the same key marks it; the status says so at rest.
    server.on("GET", "/v1/models", [](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{.status = 401, .body = "{}"};
    });
    // The same endpoint and key as before, but the model list now answers 401.
    test();
    EXPECT_EQ(textOf("ai-status"), "✗ invalid API key");
    // The leading '!' marks this signature as refused. An edited key would have another signature,
    // so the mark does not carry over to it.
    EXPECT_EQ(settings->string(AiProvider::verifiedSignatureKey(openai)),
              u'!' + apiVerificationSignature(endpoint(), QStringLiteral("sk-right"), *settings));
    EXPECT_EQ(secrets->value(QStringLiteral("openai_api_key")), "sk-right") << "kept";
    // Going to another provider and back drops the message of the last test, so the text now comes
    // from the stored mark alone.
    section()->setProviderId(QStringLiteral("deepseek"));
    section()->setProviderId(QStringLiteral("openai"));
    EXPECT_EQ(textOf("ai-status"), "the server rejected this key; check it and test again");
}

TEST_F(AiSectionView, AFailedFetchOrTestShowsWhyAndStoresNothing) {
    // The expected message is taken from Qt's own parser, so the test does not depend on the
    // wording of the Qt in use.
    QJsonParseError notJson;
    (void)QJsonDocument::fromJson(kPage, &notJson);
    struct Row {
        const char* what;
        QString endpoint;
        QString key;
        QString status;
    };
    // Each row gives the endpoint, the key and the status expected from both Test and Fetch. The
    // second address counts on nothing listening on that loopback port.
    const Row rows[] = {
        {"a wrong key", endpoint(), QStringLiteral("sk-wrong"), "✗ invalid API key"},
        {"a server that is down", QStringLiteral("http://127.0.0.1:9/v1"),
         QStringLiteral("sk-right"), "✗ cannot connect"},
        {"a web page for JSON", endpoint("/html"), QStringLiteral("sk-right"),
         "✗ " + notJson.errorString()},
        {"no key", endpoint(), QString(), "✗ enter an API key"},
    };
    load();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one screen, so both fields are entered anew and nothing of the row before
        // remains.
        typeInto("ai-endpoint", row.endpoint);
        typeInto("api-key-entry", row.key);
        test();
        EXPECT_EQ(textOf("ai-status"), row.status);
        EXPECT_EQ(section()->statusTone(), "error");
        // Checked after every row, so a failure of any of these kinds leaves no key, no signature
        // and no usable service.
        EXPECT_EQ(secrets->value(QStringLiteral("openai_api_key")), "");
        EXPECT_FALSE(settings->isStored(QStringLiteral("apiVerifiedSig_openai")));
        EXPECT_FALSE(engine->ai().apiAvailable());
        // The fetch reports the same failures and keeps the stored list.
        ASSERT_TRUE(screen->click(QStringLiteral("ai-fetch")));
        ASSERT_TRUE(waitUntil([this] { return !section()->fetchTask().running(); }));
        EXPECT_EQ(textOf("ai-status"), row.status);
        EXPECT_FALSE(settings->isStored(QStringLiteral("apiModels_openai")));
    }
    grab("ai-failed");

    // A refused consent stops the test before any request.
    alert->allow = false;
    // This provider keeps its own endpoint, so the loopback address typed above for openai does
    // not apply and the user has to be asked.
    settings->setValue("apiProvider", QStringLiteral("deepseek"));
    server.clear_requests();
    typeInto("api-key-entry", QStringLiteral("sk-right"));
    test();
    // The count covers the whole test: one question here also means that the loopback rows above
    // raised none.
    EXPECT_EQ(alert->asked, 1);
    EXPECT_EQ(textOf("ai-status"), "✗ This service stays off without your permission");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(AiSectionView, WithdrawingTheConsentSwitchesTheServiceOff) {
    // A verified key for the default endpoint, whose host the user allowed.
    const AiProvider openai = AiProvider::find(QStringLiteral("openai"));
    // Puts in place by hand what a passed test and a given permission leave behind: the key, its
    // signature and the allowed host. This has to happen before applyAiSettings(), which makes the
    // engine take it up.
    ASSERT_TRUE(secrets->setValue(QStringLiteral("openai_api_key"), QStringLiteral("sk-right")));
    settings->setValue(
        AiProvider::verifiedSignatureKey(openai),
        apiVerificationSignature(openai.baseUrl, QStringLiteral("sk-right"), *settings));
    settings->setValue(AiProvider::consentKey(openai), AiConsent::host(openai.baseUrl));
    engine->applyAiSettings();
    // Without this the later check that the service is off could pass for want of a working setup.
    ASSERT_TRUE(engine->ai().apiAvailable());
    load();
    EXPECT_EQ(textOf("ai-status"), "verified; AI features use this API");
    EXPECT_TRUE(shows("ai-consent"));
    EXPECT_EQ(textOf("ai-consent"),
              "Sending text to " + AiConsent::host(openai.baseUrl) + " is allowed.");
    grab("ai-consent");

    ASSERT_TRUE(screen->click(QStringLiteral("ai-consent-withdraw")));
    // Withdrawing keeps the host with a '!' in front instead of clearing the entry, so a refusal
    // can be told from a question never asked.
    EXPECT_EQ(settings->string(AiProvider::consentKey(openai)),
              u'!' + AiConsent::host(openai.baseUrl));
    EXPECT_FALSE(engine->ai().apiAvailable()) << "no text goes to the service any more";
    EXPECT_FALSE(shows("ai-consent"));
    // Verification and permission are separate: the key is still known to be good, but the service
    // stays off until both hold.
    EXPECT_EQ(textOf("ai-status"), "verified, but sending is not allowed yet. Press Test");
    EXPECT_EQ(settings->string(AiProvider::verifiedSignatureKey(openai)),
              apiVerificationSignature(openai.baseUrl, QStringLiteral("sk-right"), *settings))
        << "the verification stays";
}

// Takes the path of a user who changes provider: pick it in the menu, fill in its fields, test it,
// and have the engine use it at once.
TEST_F(AiSectionView, AProviderPickedFromTheMenuIsTestedOnItsEndpointAndUsed) {
    load();
    ASSERT_TRUE(screen->click(QStringLiteral("ai-provider")));
    ASSERT_TRUE(waitUntil([&] { return !screen->findAll("ai-provider-deepseek").isEmpty(); }));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("ai-provider-deepseek")));
    EXPECT_EQ(settings->string("apiProvider"), "deepseek");
    EXPECT_EQ(textOf("ai-endpoint"), AiProvider::find(QStringLiteral("deepseek")).baseUrl);
    // Replaces the provider's public address, so that the test's requests reach the loopback
    // server.
    typeInto("ai-endpoint", endpoint());
    typeInto("api-key-entry", QStringLiteral("sk-right"));
    // This service has no model of its own to fall back on.
    typeInto("ai-model", QStringLiteral("m-large"));
    // Leaves only the requests of the test that follows, which are counted below.
    server.clear_requests();
    test();

    EXPECT_EQ(section()->statusTone(), "ok") << textOf("ai-status").toStdString();
    EXPECT_EQ(textOf("ai-status"), "passed and saved (2 models)");
    EXPECT_EQ(secrets->value(AiProvider::secretName(AiProvider::find(QStringLiteral("deepseek")))),
              "sk-right");
    EXPECT_EQ(secrets->value(QStringLiteral("openai_api_key")), "") << "kept per service";
    EXPECT_TRUE(engine->ai().apiAvailable()) << "the controller uses the new service";
    const auto requests = server.requests();
    // Exactly two requests, in this order: the model list, then a short chat that carries the key
    // as a bearer token.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[1].path, "/v1/chat/completions");
    EXPECT_EQ(requests[1].header("authorization"), "Bearer sk-right");
}

TEST_F(AiSectionView, EachProviderKeepsItsOwnValuesAndTheOnDeviceOneShowsNoServiceRows) {
    // Stored before load(), so the section meets another provider's default address when it
    // switches to deepseek.
    settings->setValue("apiBaseUrl_deepseek", AiProvider::find(QStringLiteral("openai")).baseUrl);
    load();
    typeInto("ai-endpoint", endpoint());
    typeInto("ai-model", QStringLiteral("m-large"));
    section()->setProviderId(QStringLiteral("deepseek"));
    const AiProvider deepseek = AiProvider::find(QStringLiteral("deepseek"));
    EXPECT_EQ(textOf("ai-endpoint"), deepseek.baseUrl)
        << "the openai default stored for another provider is ignored";
    EXPECT_EQ(settings->string("apiBaseUrl_deepseek"), "") << "and cleared";
    // Typed equal to the default: stored as empty, shown as typed.
    typeInto("ai-endpoint", deepseek.baseUrl);
    // An address equal to the default is stored as empty text, while the field goes on showing
    // what was typed.
    EXPECT_EQ(settings->string("apiBaseUrl_deepseek"), "");
    EXPECT_EQ(textOf("ai-endpoint"), deepseek.baseUrl);
    section()->setProviderId(QStringLiteral("openai"));
    // The values typed for openai come back, although deepseek's endpoint was edited in between:
    // each provider has its own entries.
    EXPECT_EQ(textOf("ai-endpoint"), endpoint());
    EXPECT_EQ(textOf("ai-model"), "m-large");

    // The on-device model: the picker, the on-device row and the status line alone.
    home.onDeviceModel->setState(OnDeviceModel::State::Available);
    // The model's state changed behind the screen's back; the click makes the section ask for it
    // again.
    ASSERT_TRUE(screen->click(QStringLiteral("ai-on-device-recheck")));
    EXPECT_EQ(textOf("ai-on-device"), "On-device model available (offline)");
    section()->setProviderId(QStringLiteral("apple"));
    screen->settle();
    EXPECT_FALSE(shows("ai-endpoint"));
    EXPECT_FALSE(shows("ai-test"));
    EXPECT_FALSE(shows("ai-fallback"));
    EXPECT_TRUE(shows("ai-on-device"));
    // Only the start is compared, since the rest names the service in use at the moment.
    EXPECT_TRUE(textOf("ai-now").startsWith(u"Now: "));
    grab("ai-on-device");

    // The fallback switch is stored and applied.
    section()->setProviderId(QStringLiteral("openai"));
    screen->settle();
    ASSERT_TRUE(screen->click(QStringLiteral("ai-fallback")));
    // The default passed here is true, so false can only come from a stored value.
    EXPECT_FALSE(settings->boolean("fmFallback", true));
}

// Captions differ in length between the languages, so a column that follows its own caption would
// shift in one of them. Both languages are tried on the same screen, which also covers switching
// while it is open.
TEST_F(AiSectionView, TheProviderAndItsFieldsStartOnOneColumnInEitherLanguage) {
    load();
    for (const char* lang : {"zh", "en"}) {
        settings->setValue("defaultLanguage", QString::fromLatin1(lang));
        engine->applyAiSettings();
        screen->settle();
        // Positions are taken in scene coordinates, because x() is relative to the parent and the
        // fields may sit in different rows.
        const double column = screen->find(QStringLiteral("ai-provider"))->mapToScene({0, 0}).x();
        for (const char* field : {"ai-endpoint", "ai-key", "ai-model"}) {
            EXPECT_EQ(screen->find(QString::fromLatin1(field))->mapToScene({0, 0}).x(), column)
                << field << " in " << lang;
        }
    }
}

} // namespace
} // namespace corvela
