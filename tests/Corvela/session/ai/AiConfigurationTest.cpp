/*
 * Checks what the AI settings lead to: whether AI and the API are available, the status and reason
 * texts, whether the knowledge base embeds, and the language of the texts. A test builds a rig
 * around a fake on-device model, writes provider, key and other settings into it, and then calls
 * applyAiSettings(), after which the results are read from the rig. The order matters, since the
 * expectations describe the settings as they stood at that call. The first two tests run tables
 * with a new rig for each row; the last applies twice on one rig to see the language change.
 */
#include "AiTestRig.h"

#include "ChosenProvider.h"
#include "TestHome.h"

#include "TestModels.h"
#include "languages/L10n.h"
#include "platform/ondevice/FakeOnDeviceModel.h"
#include "platform/ondevice/LlamaChatModel.h"
#include "settings/AiConsent.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using State = OnDeviceModel::State;

// The state is set before a rig receives the model, so the first applyAiSettings() already meets
// it.
std::shared_ptr<OnDeviceModel> fakeModel(State state) {
    auto model = std::make_shared<FakeOnDeviceModel>();
    model->setState(state);
    return model;
}

// The AI status and availability through the states of the settings, on the real client.
TEST(AiConfiguration, StatusAndAvailabilityFollowTheSettings) {
    // How far the key has come. None saves an empty key, Unverified saves "sk-test" without the
    // tested mark, and Verified saves it with the mark. Rejected starts out like Verified and then
    // has its signature overwritten below.
    enum class Key { None, Unverified, Verified, Rejected };
    // One row: the inputs down to `unreachable`, then the expected results. Some inputs count only
    // in combination: with `onDeviceProvider` set no key is saved, and `consentGiven` is acted on
    // only when `localEndpoint` is false, so the local rows just leave it true.
    struct Case {
        const char* name;
        bool onDeviceProvider;
        State model;
        Key key;
        bool localEndpoint; // else a host that needs consent
        bool consentGiven;
        bool offered;
        bool fallback;    // "fmFallback"
        bool unreachable; // the health probe found the service down first
        bool aiAvailable;
        // Also the expected `enabled` flag of the LLM client, so what is shown as available and
        // what the client may do cannot drift apart.
        bool apiAvailable;
        const char* status;
        const char* reason; // "" while available
    };
    // Stands in the table for the model file's path, which lies in the rig's home and is known
    // only once the row's rig exists.
    const char* kPath = "<path>";
    // Many rows come in pairs that differ in one input. A rejected key with the fallback still
    // gives aiAvailable true and apiAvailable false, because the on-device model answers. The
    // status and the reason can differ for the same row: an unreachable API without the fallback
    // has the status "Not configured: ..." but the reason "API unreachable".
    const Case cases[] = {
        {"on-device only, model ready", true, State::Available, Key::None, true, true, true, false,
         false, true, false, "On-device model", ""},
        {"on-device only, no model file", true, State::NotInstalled, Key::None, true, true, true,
         false, false, false, false,
         "Not configured yet. Test the API first, or put a GGUF chat model at <path>",
         "No AI configured. Connect an AI service in Settings, or put a GGUF chat model at <path>"},
        {"on-device only, model fails to load", true, State::Unavailable, Key::None, true, true,
         true, false, false, false, false,
         "On-device model unavailable: on-device model unavailable",
         "本机模型不可用 / on-device model unavailable"},
        {"no key, with the fallback", false, State::Available, Key::None, true, true, true, true,
         false, true, false, "On-device model · API not tested", ""},
        {"no key, without the fallback", false, State::Available, Key::None, true, true, true,
         false, false, false, false,
         "Not configured: test the API or turn on the on-device model fallback",
         "No AI configured: test the API in Settings or turn on the on-device model fallback"},
        {"unverified key, no model file", false, State::NotInstalled, Key::Unverified, true, true,
         true, true, false, false, false,
         "Not configured yet. Test the API first, or put a GGUF chat model at <path>",
         "No AI configured. Connect an AI service in Settings, or put a GGUF chat model at <path>"},
        {"verified and reachable", false, State::Available, Key::Verified, true, true, true, false,
         false, true, true, "OpenAI · gpt-5.6-terra", ""},
        {"verified, with the fallback", false, State::Available, Key::Verified, true, true, true,
         true, false, true, true, "OpenAI · gpt-5.6-terra · On-device model fallback", ""},
        {"rejected key, with the fallback", false, State::Available, Key::Rejected, true, true,
         true, true, false, true, false, "On-device model · API key rejected", ""},
        {"no consent, with the fallback", false, State::Available, Key::Verified, false, false,
         true, true, false, true, false,
         "On-device model · Sending text to this service is not allowed yet. Press Test in "
         "Settings",
         ""},
        {"no consent, without the fallback", false, State::Available, Key::Verified, false, false,
         true, false, false, false, false,
         "Sending text to this service is not allowed yet. Press Test in Settings",
         "Sending text to this service is not allowed yet. Press Test in Settings"},
        {"not offered here, with the fallback", false, State::Available, Key::Verified, false, true,
         false, true, false, true, false,
         "On-device model · This service is not offered in mainland China", ""},
        {"not offered here, without the fallback", false, State::Available, Key::Verified, false,
         true, false, false, false, false, false, "This service is not offered in mainland China",
         "This service is not offered in mainland China"},
        {"API unreachable, without the fallback", false, State::Available, Key::Verified, true,
         true, true, false, true, false, false,
         "Not configured: test the API or turn on the on-device model fallback", "API unreachable"},
        {"API unreachable, with the fallback", false, State::Available, Key::Verified, true, true,
         true, true, true, true, false, "On-device model · API not tested", ""},
        {"API unreachable, no model file", false, State::NotInstalled, Key::Verified, true, true,
         true, true, true, false, false,
         "Not configured yet. Test the API first, or put a GGUF chat model at <path>",
         "No AI configured. Connect an AI service in Settings, or put a GGUF chat model at <path>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The server address and the home path used further down belong to this rig, so both must
        // be read from it again for each row.
        test::AiTestRig rig(fakeModel(c.model));
        rig.settings.setValue(QStringLiteral("fmFallback"), c.fallback);
        // The rows with the remote host leave `unreachable` false, so no health check is run
        // against that address.
        const QString endpoint =
            c.localEndpoint ? rig.serverBase() : QStringLiteral("https://api.example.com/v1");
        if (c.onDeviceProvider) {
            rig.settings.setValue(QStringLiteral("apiProvider"), QStringLiteral("apple"));
        } else if (c.key == Key::None) {
            rig.chooseOpenAi(endpoint, QString(), false);
        } else {
            // The last argument is the tested mark. It is false for Unverified alone, so a
            // Rejected key passes through here as a tested one.
            rig.chooseOpenAi(endpoint, QStringLiteral("sk-test"), c.key != Key::Unverified);
        }
        const AiProvider openai = AiProvider::find(QStringLiteral("openai"));
        // A rejection is the key's own signature with "!" in front. It has to be computed from the
        // same endpoint and key that were saved above, or the mark would belong to another
        // combination and the row would not show "API key rejected".
        if (c.key == Key::Rejected) {
            rig.settings.setValue(
                AiProvider::verifiedSignatureKey(openai),
                QStringLiteral("!") +
                    apiVerificationSignature(endpoint, QStringLiteral("sk-test"), rig.settings));
        }
        // Consent is recorded for this provider together with this endpoint. The two "no consent"
        // rows skip the step and expect the "not allowed yet" text instead.
        if (!c.localEndpoint && c.consentGiven) {
            AiConsent::allow(openai, endpoint, rig.settings);
        }
        // The rows that are not offered do have consent and a verified key, which leaves the
        // storefront as the one thing that can turn the API off.
        if (!c.offered) {
            rig.settings.setValue(QStringLiteral("storefrontCountry"), QStringLiteral("CHN"));
        }
        // Comes after the last settings write of the row; the probe below then works with the
        // applied provider.
        rig.ai->applyAiSettings();
        // One 503 is enough to mark the service as down. The assertion makes sure of that first,
        // since the row's expectations mean nothing otherwise; if it fails, the test ends here and
        // the remaining rows do not run.
        if (c.unreachable) {
            rig.answerModels(503, "down");
            rig.checkHealth();
            ASSERT_FALSE(rig.ai->apiReachable());
        }
        const QString path = rig.home.filePath(QStringLiteral("models/on-device/chat.gguf"));
        EXPECT_EQ(rig.ai->aiAvailable(), c.aiAvailable);
        EXPECT_EQ(rig.ai->apiAvailable(), c.apiAvailable);
        EXPECT_EQ(rig.ai->llm()->config().enabled, c.apiAvailable);
        // The expected text is read as UTF-8 because it contains "·" and Chinese characters. For
        // rows without the placeholder the replacement changes nothing.
        EXPECT_EQ(rig.ai->aiStatus(), QString::fromUtf8(c.status).replace(kPath, path));
        EXPECT_EQ(rig.ai->aiUnavailableReason(), QString::fromUtf8(c.reason).replace(kPath, path));
    }
}

} // namespace
} // namespace corvela

namespace corvela {
namespace {

// Applies the settings once per row and reads three effects: how many embedding runs were started,
// the "[llm]" log line, and the translator's targets.
TEST(AiConfiguration, TheKnowledgeBaseEmbedsWithTheProvidersOwnModel) {
    struct Case {
        const char* name;
        const char* provider;
        std::optional<QString> embeddingModel; // the setting; none keeps the registered one
        bool verified;
        bool embeds;
        // Searched for as a part of the new log text, not compared as a whole. The row with the
        // user's own model gives just the beginning, so it pins the provider and leaves the rest
        // of the line open.
        const char* logged;
    };
    // The two deepseek rows differ in the embedding model alone: with "text-embedding-3-small"
    // nothing is embedded, with "bge-m3" one run starts. An untested key or the on-device provider
    // gives api=false and no run.
    const Case cases[] = {
        {"the old default means the provider's own", "openai", std::nullopt, true, true,
         "[llm] provider=openai model=gpt-5.6-terra api=true fallback=true ui=en"},
        {"a provider without one", "deepseek", QStringLiteral("text-embedding-3-small"), true,
         false, "[llm] provider=deepseek model= api=true fallback=true ui=en"},
        {"a model of the user's own", "deepseek", QStringLiteral("bge-m3"), true, true,
         "[llm] provider=deepseek"},
        {"no API model", "openai", std::nullopt, false, false,
         "[llm] provider=openai model=gpt-5.6-terra api=false fallback=true ui=en"},
        {"the on-device provider", "apple", std::nullopt, false, false,
         "[llm] provider=apple model= api=false fallback=true ui=en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::AiTestRig rig(std::make_shared<FakeOnDeviceModel>());
        test::chooseProvider(rig.settings, rig.secrets,
                             {.id = QString::fromLatin1(c.provider),
                              .endpoint = rig.serverBase(),
                              .tested = c.verified});
        if (c.embeddingModel) {
            rig.settings.setValue(QStringLiteral("embeddingModel"), *c.embeddingModel);
        }
        // Limits the search to what this row logs. The second row's line also begins with "[llm]
        // provider=deepseek", so without the mark it could satisfy the third row's check.
        const qsizetype logBefore = test::loggedText().size();
        rig.ai->applyAiSettings();
        EXPECT_EQ(rig.embeddingRuns, c.embeds ? 1 : 0);
        EXPECT_TRUE(test::loggedText().mid(logBefore).contains(QString::fromUtf8(c.logged)))
            << test::loggedText().mid(logBefore).toStdString();
        // The same for all rows: one translator for zh-Hans, whether or not the API or the
        // embedding is in use.
        EXPECT_EQ(rig.translatorTargets, QStringList{QStringLiteral("zh-Hans")});
    }
}

} // namespace
} // namespace corvela

namespace corvela {
namespace {

// With an empty key the fallback answers, so the status has two translatable parts, the model's
// name and the state of the API.
TEST(AiConfiguration, TheStatusFollowsTheInterfaceLanguage) {
    test::AiTestRig rig(std::make_shared<FakeOnDeviceModel>());
    rig.settings.setValue(QStringLiteral("defaultLanguage"), QStringLiteral("zh"));
    rig.chooseOpenAi(rig.serverBase(), QString(), false);
    rig.ai->applyAiSettings();
    EXPECT_EQ(rig.ai->uiLang(), QStringLiteral("zh"));
    EXPECT_EQ(rig.ai->aiStatus(), QStringLiteral("本机模型 · API 未测试"));
    // Back to English for the other tests of this program.
    rig.settings.setValue(QStringLiteral("defaultLanguage"), QStringLiteral("en"));
    // Applying again on the same rig also shows that the language can change back on a live
    // object, and the check after it confirms that English is in force when the test ends.
    rig.ai->applyAiSettings();
    EXPECT_EQ(rig.ai->aiStatus(), QStringLiteral("On-device model · API not tested"));
}

} // namespace
} // namespace corvela
