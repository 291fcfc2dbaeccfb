/*
 * Drives the setup sheet through listing models, pinging and saving against a loopback HTTP
 * server, with a fake clock, an in-memory keyring and an alert that answers by itself. runSave
 * pumps the Qt event loop until the sheet is Done or Idle. A flow that saved then still waits for
 * the dismiss delay, so the clock has to be advanced before the task is awaited. The tests read
 * the settings, the secrets and the recorded host calls to see what was written and, after a
 * failure, what was not.
 */
#include "settings/AiSetupSheet.h"

#include "AnsweringAlert.h"
#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "TestHome.h"
#include "languages/L10n.h"
#include "platform/secrets/MemorySecretBackend.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Step = AiSetupSheet::Step;
using Reply = pelnor::test::FakeHttpServer::Reply;
using test::AnsweringAlert;

// Counts what the sheet asks of its host. A nullopt is appended like a time, so a call without a
// probe time can be told from no call.
class RecordingHost final : public AiSetupSheet::Host {
public:
    void applyAiSettings() override { ++applies; }
    void markReachable(std::optional<QDateTime> lastProbe) override { reachable.append(lastProbe); }
    void requestUpload() override { ++uploads; }
    int applies = 0;
    int uploads = 0;
    QList<std::optional<QDateTime>> reachable;
};

// Members are built top to bottom and destroyed in reverse: the sheet comes after everything it is
// given, and pending after the sheet, so the unfinished flow goes before the object it runs on.
struct Fixture {
    pelnor::test::FakeHttpServer server;
    Settings settings{test::freshFolder("sheet") + QStringLiteral("/Pelnor.json")};
    std::shared_ptr<MemorySecretBackend> backend = std::make_shared<MemorySecretBackend>();
    SecretStore secrets{backend, test::freshFolder("legacy") + "/secrets.json", {}};
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    QNetworkAccessManager network;
    ApiClient client{network, clock};
    AnsweringAlert alert;
    RecordingHost host;
    AiSetupSheet sheet{settings, secrets, client, alert, host, clock};

    // Error texts are compared with their English wording, so the language is pinned.
    Fixture() { L10n::setLang("en"); }
    QString endpoint() const { return QString::fromStdString(server.url()) + "/v1"; }
    // The openai entry pointed at the loopback server, with a key typed with blanks.
    void typeOpenAi(const QString& key = " sk-test \n") {
        // The provider has to be chosen first: setProviderId refills the fields from storage and
        // would overwrite an address or key set before it.
        sheet.setProviderId("openai");
        sheet.baseUrl = endpoint();
        sheet.apiKey = key;
    }
    // The paths begin with the "/v1" that endpoint() appends, so both have to change together.
    void serve(Reply models, Reply ping = {.body = "{}"}) {
        server.script("GET", "/v1/models", {models});
        server.script("POST", "/v1/chat/completions", {ping});
    }
    void runSave() {
        auto flow = sheet.testAndSave();
        // Stops at Done instead of waiting for the task, which by then sleeps on the fake clock
        // that nothing advances here. Idle ends the loop for a flow that gave up.
        while (!flow.isReady() && sheet.step() != Step::Done && sheet.step() != Step::Idle) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The step can change before the coroutine has returned; one more round lets a flow that
        // gave up run to its end.
        if (!flow.isReady()) {
            QCoreApplication::processEvents();
        }
        pending = std::move(flow);
    }
    // A flow that saved waits to close the sheet; let it finish.
    ~Fixture() {
        // A test that awaited the task itself leaves a moved-from one here, which QCoro reports as
        // ready, so it is not awaited twice.
        if (pending && !pending->isReady()) {
            // Without this step waitFor would never return, as fake time does not pass by itself.
            clock->advance(AiSetupSheet::kDismissDelay);
            QCoro::waitFor(std::move(*pending));
        }
    }

    std::optional<QCoro::Task<>> pending;
};

TEST(AiSetupSheet, OpensOnTheFirstOfferedServiceWithOnlyOverridesInTheFields) {
    Fixture f;
    f.sheet.load();
    EXPECT_EQ(f.sheet.providerId(), "openai"); // "apple" is not an HTTP service
    EXPECT_EQ(f.sheet.baseUrl, "");
    EXPECT_EQ(f.sheet.model, "");
    EXPECT_EQ(f.sheet.models(), AiProvider::find("openai").models);

    // The new storefront takes effect at the next setProviderId, without another load().
    f.settings.setValue("storefrontCountry", QStringLiteral("CHN"));
    // A stored address equal to the default is no override, so the field below stays blank; the
    // stored model and model list do show.
    f.settings.setValue("apiBaseUrl_glm", AiProvider::find("glm").baseUrl);
    f.settings.setValue("apiModel_glm", QStringLiteral("glm-5"));
    f.settings.setValue("apiModels_glm", QStringList{"glm-4", "glm-5"});
    ASSERT_TRUE(f.secrets.setValue("api_key_glm", "k-glm"));
    f.sheet.setProviderId("openai"); // not offered here
    EXPECT_EQ(f.sheet.providerId(), "deepseek");
    f.sheet.setProviderId("glm");
    EXPECT_EQ(f.sheet.baseUrl, "");
    EXPECT_EQ(f.sheet.model, "glm-5");
    EXPECT_EQ(f.sheet.apiKey, "k-glm");
    EXPECT_EQ(f.sheet.models(), (QStringList{"glm-4", "glm-5"}));
}

TEST(AiSetupSheet, TestAndSaveChecksStoresAndSwitches) {
    Fixture f;
    f.serve({.body = R"({"data":[{"id":"gpt-5.6-terra"},{"id":"gpt-5.5"}]})"});
    f.typeOpenAi();
    QList<Step> steps;
    // The signal can come several times within one step, so repeats in a row are dropped and the
    // list shows the path alone.
    QObject::connect(&f.sheet, &AiSetupSheet::stateChanged, [&] {
        if (steps.isEmpty() || steps.back() != f.sheet.step())
            steps.append(f.sheet.step());
    });
    QSignalSpy dismissed(&f.sheet, &AiSetupSheet::dismiss);
    f.runSave();
    EXPECT_EQ(f.sheet.step(), Step::Done);
    EXPECT_EQ(steps,
              (QList<Step>{Step::Idle, Step::Listing, Step::Pinging, Step::Saving, Step::Done}));
    EXPECT_EQ(f.sheet.error(), std::nullopt);

    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request is the ping; its header shows that the typed " sk-test \n" is trimmed
    // before use.
    EXPECT_EQ(requests[1].header("authorization"), "Bearer sk-test");
    EXPECT_EQ(f.secrets.value("openai_api_key"), "sk-test");
    EXPECT_EQ(f.settings.string("apiProvider"), "openai");
    EXPECT_EQ(f.settings.string("apiBaseUrl"), f.endpoint());
    // The fallback "unset" tells a stored empty string from a missing entry.
    EXPECT_EQ(f.settings.string("apiModel", "unset"), ""); // the default model
    EXPECT_EQ(f.settings.strings("apiModels_openai"), (QStringList{"gpt-5.6-terra", "gpt-5.5"}));
    EXPECT_EQ(f.settings.string("apiVerifiedSig_openai"),
              apiVerificationSignature(f.endpoint(), "sk-test", f.settings));
    EXPECT_TRUE(f.sheet.isVerified());
    EXPECT_EQ(f.host.applies, 1);
    ASSERT_EQ(f.host.reachable.size(), 1);
    EXPECT_EQ(f.host.reachable[0]->toSecsSinceEpoch(), static_cast<qint64>(f.clock->now()));
    // The upload request need not come from inside the flow, so the event loop gets another round
    // before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.host.uploads, 1);

    EXPECT_EQ(dismissed.count(), 0);
    // The time must cover kDismissDelay, or the wait on the next line would not end.
    f.clock->advance(1200ms);
    QCoro::waitFor(std::move(*f.pending));
    EXPECT_EQ(dismissed.count(), 1);
}

TEST(AiSetupSheet, AKeyVerifiedBeforeIsSwitchedToWithoutAnyRequest) {
    Fixture f;
    f.typeOpenAi();
    // Signed with the trimmed key, while the field holds it with blanks.
    f.settings.setValue("apiVerifiedSig_openai",
                        apiVerificationSignature(f.endpoint(), "sk-test", f.settings));
    ASSERT_TRUE(f.sheet.isVerified()); // the typed key, blanks and all
    f.runSave();
    EXPECT_EQ(f.sheet.step(), Step::Done);
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_EQ(f.secrets.value("openai_api_key"), ""); // not written again
    ASSERT_EQ(f.host.reachable.size(), 1);
    // No probe was made, so the host gets no time for one.
    EXPECT_EQ(f.host.reachable[0], std::nullopt);
    // Steps that were skipped still show as done.
    EXPECT_TRUE(f.sheet.isStepDone(1));
    EXPECT_TRUE(f.sheet.isStepDone(3));
}

TEST(AiSetupSheet, MissingInputStopsTheFlowAfterConsent) {
    // The blank key is stopped for openai; kimi has a key but neither a typed nor a default model.
    const struct {
        const char* provider;
        QString key;
        const char* error;
    } cases[] = {
        {"openai", "  ", "enter an API key"},
        {"kimi", "sk-k", "enter a model name"},
    };
    for (const auto& c : cases) {
        // Each case gets its own fixture, so settings written by one can't affect the next.
        Fixture f;
        f.sheet.setProviderId(c.provider);
        f.sheet.baseUrl = f.endpoint();
        f.sheet.apiKey = c.key;
        f.runSave();
        EXPECT_EQ(f.sheet.step(), Step::Idle);
        EXPECT_EQ(f.sheet.error().value_or(Wording()).text(), QString(c.error));
        EXPECT_TRUE(f.server.requests().empty());
        EXPECT_FALSE(f.settings.isStored("apiProvider"));
    }
}

TEST(AiSetupSheet, ARefusedKeyOrAFailedTestSavesNothingButTheModelList) {
    Fixture f;
    // The refusal answers the model list request, the first of the two.
    f.serve({.status = 401});
    f.typeOpenAi();
    f.runSave();
    EXPECT_EQ(f.sheet.step(), Step::Idle);
    EXPECT_EQ(f.sheet.error().value_or(Wording()).text(), "invalid API key");
    EXPECT_FALSE(f.settings.isStored("apiProvider"));
    EXPECT_FALSE(f.settings.isStored("apiVerifiedSig_openai"));

    Fixture g;
    // Listing succeeds and the ping fails. The list is stored as soon as it is known, while key,
    // provider and signature wait for a passed test.
    g.serve({.body = R"({"data":[{"id":"m1"}]})"}, {.status = 404});
    g.typeOpenAi();
    g.runSave();
    // The model field is empty, so the default is pinged although the server listed only "m1".
    EXPECT_EQ(g.sheet.error().value_or(Wording()).text(),
              "model or endpoint not found: gpt-5.6-terra");
    EXPECT_EQ(g.settings.strings("apiModels_openai"), QStringList{"m1"});
    EXPECT_EQ(g.secrets.value("openai_api_key"), "");
    EXPECT_EQ(g.host.applies, 0);
}

TEST(AiSetupSheet, AKeyTheKeyringCannotKeepIsNotReportedAsSaved) {
    Fixture f;
    // A model list reply without any names does not stop the flow, which goes on to the save.
    f.serve({.body = "{}"});
    f.typeOpenAi();
    f.backend->setFailing(true);
    f.runSave();
    EXPECT_EQ(f.sheet.step(), Step::Idle);
    EXPECT_TRUE(f.sheet.error().value_or(Wording()).text().contains("could not be stored"));
    // A failed key write must leave neither signature nor provider behind; otherwise the app would
    // switch to a service whose key it can't read back.
    EXPECT_FALSE(f.settings.isStored("apiVerifiedSig_openai"));
    EXPECT_FALSE(f.settings.isStored("apiProvider"));
    EXPECT_EQ(f.host.applies, 0);
}

TEST(AiSetupSheet, WithoutConsentTheServiceStaysOff) {
    Fixture f;
    f.alert.allow = false;
    f.sheet.setProviderId("kimi");
    f.sheet.apiKey = "sk-k";
    f.sheet.model = "kimi-k3";
    f.runSave();
    EXPECT_EQ(f.alert.asked, 1);
    EXPECT_EQ(f.sheet.error().value_or(Wording()).text(),
              "This service stays off without your permission");
    EXPECT_EQ(f.sheet.step(), Step::Idle);
    // The host is told to apply settings after a refusal too, though the provider is not switched.
    EXPECT_EQ(f.host.applies, 1);
    EXPECT_FALSE(f.settings.isStored("apiProvider"));
}

TEST(AiSetupSheet, FetchFillsTheModelMenuAndAnEmptyModelField) {
    Fixture f;
    // The replies are used in order, one for each fetch below.
    f.server.script("GET", "/v1/models",
                    {{.body = R"({"data":[{"id":"a"},{"id":"gpt-5.6-terra"}]})"},
                     {.body = R"({"data":[{"id":"b"}]})"},
                     {.body = R"({"data":[]})"}});
    f.typeOpenAi();
    QCoro::waitFor(f.sheet.fetch());
    EXPECT_EQ(f.sheet.models(), (QStringList{"a", "gpt-5.6-terra"}));
    // The default is preferred when listed, even though "a" comes first.
    EXPECT_EQ(f.sheet.model, "gpt-5.6-terra");
    EXPECT_FALSE(f.sheet.fetching());

    f.sheet.model = "";
    QCoro::waitFor(f.sheet.fetch());
    EXPECT_EQ(f.sheet.model, "b"); // the default is not listed: the first name

    // A name the user typed is never replaced. The empty reply clears the menu, but the stored
    // list keeps "b" from the fetch before.
    f.sheet.model = "typed";
    QCoro::waitFor(f.sheet.fetch());
    EXPECT_TRUE(f.sheet.models().isEmpty());
    EXPECT_EQ(f.sheet.model, "typed");
    EXPECT_EQ(f.settings.strings("apiModels_openai"), QStringList{"b"}); // not touched
}

TEST(AiSetupSheet, TransportFailuresReadAsConnectionAndTimeout) {
    // Connection and timeout failures have fixed text and drop the detail, so "refused" does not
    // appear. Other transport errors and API errors show their own message unchanged.
    EXPECT_EQ(errorMessage(TransportError{TransportError::Kind::CannotConnect, "refused"}),
              "连不上服务器 / cannot connect");
    EXPECT_EQ(errorMessage(TransportError{TransportError::Kind::Timeout, "slow"}),
              "超时 / timeout");
    EXPECT_EQ(errorMessage(TransportError{TransportError::Kind::Other, "TLS failed"}),
              "TLS failed");
    EXPECT_EQ(errorMessage(ApiError{"HTTP 500 x"}), "HTTP 500 x");
}

} // namespace
} // namespace corvela
