/*
 * Turns the AI settings into one language model client, hands it to the notes, the questions and
 * the knowledge base, and keeps it in step with what can be reached. applyAiSettings() is the
 * centre: it builds a new client from the settings, the stored key, the consent and apiReachable_,
 * then publishes the status. The health loop checks the on-device model and probes the API, and
 * runs applyAiSettings() again when either changes. Coroutines here hold a QPointer to the object
 * and test it after each wait, since it may be destroyed meanwhile.
 */
#include "session/ai/AiConcern.h"

#include "agent/LlmAgentModel.h"
#include "async/CancellableSleep.h"
#include "async/CoreAwait.h"
#include "kb/ApiEmbedderAdapter.h"
#include "kb/KnowledgeBase.h"
#include "languages/L10n.h"
#include "languages/OnDeviceProvider.h"
#include "launch/RunModes.h"
#include "notes/LlmChatModel.h"
#include "notes/NotesEngine.h"
#include "platform/ondevice/OnDeviceChatBackend.h"
#include "questions/QuestionsEngine.h"
#include "session/ai/AiStatusText.h"
#include "settings/AiConsent.h"
#include "settings/DefaultLanguage.h"

#include <QTimeZone>

namespace corvela {
namespace {

QString provider(const Settings& settings) {
    return settings.string(QStringLiteral("apiProvider"), kOnDeviceProvider);
}

bool isOnDevice(const AiProvider& entry) {
    return isOnDeviceProvider(entry.id);
}

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// service_ takes the clock from the member because the parameter has been moved from by then;
// services_ must therefore be declared before service_.
AiConcern::AiConcern(Services services, Links links, QObject* parent)
    : QObject(parent), services_(std::move(services)), links_(std::move(links)),
      service_(services_.clock) {}

void AiConcern::logInfo(const QString& message) const {
    services_.log(pelnor::LogLevel::Info, message.toStdString());
}

void AiConcern::logWarning(const QString& message) const {
    services_.log(pelnor::LogLevel::Warn, message.toStdString());
}

AiConcern::~AiConcern() {
    stopHealthChecks();
}

// Sets only what the views show; no client is built. The next applyAiSettings() decides both
// values anew, and if it finds the AI available it does not emit aiBecameAvailable(), because the
// flag was already true.
void AiConcern::showAvailable() {
    aiAvailable_ = true;
    aiUnavailableReason_.clear();
    emit changed();
}

void AiConcern::applyAiSettings() {
    Settings& settings = services_.settings;

    // Interface language.
    const DefaultLanguage::Choice language =
        DefaultLanguage::choice(settings.string(QStringLiteral("defaultLanguage"), "en"));
    // Both are compared because L10n's language is shared and may already have been set elsewhere
    // while uiLang_ still holds the old one.
    const bool languageSwitched = language.code != L10n::lang() || language.code != uiLang_;
    if (languageSwitched) {
        L10n::setLang(language.code);
        uiLang_ = language.code;
        // The notes engine gets "zh-Hant" for "zh-HK", while L10n and uiLang_ keep the full code.
        const QString notesLang =
            language.code == QLatin1String("zh-HK") ? QStringLiteral("zh-Hant") : language.code;
        links_.notes->set_ui_lang(notesLang.toStdString());
    }

    // Notes language.
    const std::string notesLanguage = settings.boolean(QStringLiteral("notesInDefaultLanguage"))
                                          ? language.modelName.toStdString()
                                          : std::string();
    // Empty when "notesInDefaultLanguage" is off. The notes and the questions get the same value.
    links_.notes->set_language(notesLanguage);
    links_.questions->set_language(notesLanguage);

    // Provider.
    const AiProvider entry = AiProvider::find(provider(settings));
    const bool onDevice = isOnDevice(entry);
    const QString endpoint = AiProvider::effectiveBaseUrl(entry, settings);
    const QString model = AiProvider::effectiveModel(entry, settings);
    QString key;
    bool verified = false;
    bool failed = false;
    // The on-device provider has no key to look up or verify, so the secret store is not asked and
    // both flags stay false.
    if (!onDevice) {
        key = services_.secrets.value(AiProvider::secretName(entry));
        const auto state = AiProvider::verificationState(entry, endpoint, key, settings);
        verified = state == AiProvider::Verified;
        failed = state == AiProvider::Failed;
    }
    const bool offered = AiProvider::isOffered(entry, settings);
    // Consent counts only for a provider on offer; otherwise it is false here, whatever the user
    // once answered.
    const bool consent = offered && AiConsent::consentAllows(entry, settings);

    pelnor::LlmConfig config{
        .baseUrl = (onDevice ? AiProvider::find(QStringLiteral("openai")).baseUrl : endpoint)
                       .toStdString(),
        .apiKey = onDevice ? std::string() : key.toStdString(),
        .model = model.toStdString(),
        .reasoningEffort = entry.reasoning ? "none" : "",
        .timeoutSecs = kRequestTimeoutSecs,
        .enabled = !onDevice && verified && apiReachable_ && consent,
        .provider = entry.id.toStdString(),
    };
    // A client is made even when its API is disabled, because the fallback below may still serve
    // through it. With a verified key and consent but a failed probe, apiReachable_ is false, the
    // API is off and the on-device model can take over.
    auto client = pelnor::LlmClient::create(std::move(config), services_.clock);

    // Fallback.
    const auto onDeviceState = OnDeviceChatBackend::availability(*services_.onDeviceModel);
    // With the on-device provider the fallback is the model itself, so "fmFallback" matters only
    // for the other providers.
    const bool fallbackWanted = onDevice || settings.boolean(QStringLiteral("fmFallback"));
    const bool withFallback = fallbackWanted && onDeviceState.ok;
    if (withFallback) {
        client->set_fallback(std::make_shared<OnDeviceChatBackend>(
            services_.onDeviceModel, OnDeviceChatBackend::sharedGate(), services_.clock,
            services_.log));
    }

    // The two flags belong to the client just replaced and start afresh with the new one.
    llm_ = client;
    warnedNoKey_ = false;
    wasUsingFallback_ = false;

    // Two separate answers: notes and questions work with whatever is available, whereas
    // embeddings and the answering agent depend on the API. Where the condition fails, null is
    // passed on, so that no engine keeps the previous client.
    const bool available = client->available();
    const bool api = client->api_available();
    links_.notes->set_llm(available ? pelnor::LlmChatModel::wrap(client) : nullptr);
    links_.questions->set_llm(available ? pelnor::LlmChatModel::wrap(client) : nullptr);
    // The core keeps the research agent's model apart from the questions engine's: the
    // client's API alone, which the agent checks on every question.
    links_.questions->set_agent_model(available ? pelnor::agent::LlmAgentModel::wrap(client)
                                                : nullptr);

    // Embeddings: the old built-in default counts as "the provider's own".
    QString embeddingModel = settings.string(QStringLiteral("embeddingModel"));
    if (embeddingModel.isEmpty() || embeddingModel == QLatin1String("text-embedding-3-small")) {
        embeddingModel = entry.embeddingModel.value_or(QString());
    }
    const bool embeds = api && !embeddingModel.isEmpty();
    links_.knowledgeBase->set_llm(embeds ? pelnor::ApiEmbedderAdapter::wrap(client) : nullptr,
                                  embeddingModel.toStdString());

    links_.questions->set_auto_answer(settings.boolean(QStringLiteral("qaAutoAnswer")));
    links_.questions->set_general_fallback(settings.boolean(QStringLiteral("qaGeneralFallback")));

    // Must be set before applyAnsweringAgent(), which reads it to switch the agent.
    apiAvailable_ = api;
    applyAnsweringAgent();
    links_.questions->set_agent_context(links_.agentContext());
    if (embeds) {
        links_.scheduleEmbedding();
    }

    // The old value is kept so that aiBecameAvailable() goes out only on the change from
    // unavailable to available, and not each time the settings are applied.
    const bool wasAvailable = aiAvailable_;
    aiAvailable_ = available;
    const AiStatusText text = AiStatusText::decide({
        .apiAvailable = api,
        .available = available,
        .onDeviceProvider = onDevice,
        .verified = verified,
        .failed = failed,
        .consent = consent,
        .offered = offered,
        .reachable = apiReachable_,
        .fallbackSetting = settings.boolean(QStringLiteral("fmFallback")),
        .fallbackWanted = fallbackWanted,
        .onDeviceOk = onDeviceState.ok,
        .onDeviceReason = onDeviceState.reason,
        .onDeviceInstalled = OnDeviceChatBackend::deviceEligible(*services_.onDeviceModel),
        .providerName = entry.name,
        .model = model,
        .onDeviceModelPath = services_.onDeviceModelPath,
    });
    aiUnavailableReason_ = text.unavailableReason;
    aiStatus_ = text.status;
    emit changed();
    // After the status texts, which are written in the new language.
    if (languageSwitched) {
        emit uiLangChanged();
    }
    if (available && !wasAvailable) {
        emit aiBecameAvailable();
    }

    logInfo(QStringLiteral("[llm] provider=%1 model=%2 api=%3 fallback=%4 ui=%5")
                .arg(entry.id, model, flagText(api), flagText(withFallback), language.code));

    links_.prepareTranslator(statusMessageHandler(),
                             settings.string(QStringLiteral("targetLanguage"), "zh-Hans"));
}

void AiConcern::askAiConsentIfNeeded() {
    const Settings& settings = services_.settings;
    const AiProvider entry = AiProvider::find(provider(settings));
    // These tests come first so that the secret store is read only when the question could really
    // be put.
    if (RunModes::underTestRunner() || links_.eventActive() || links_.demo() ||
        !AiProvider::isOffered(entry, settings) || isOnDevice(entry)) {
        return;
    }
    const QString endpoint = AiProvider::effectiveBaseUrl(entry, settings);
    const QString key = services_.secrets.value(AiProvider::secretName(entry));
    if (AiProvider::verificationState(entry, endpoint, key, settings) != AiProvider::Verified) {
        return;
    }
    const auto state =
        AiConsent::state(settings.text(AiProvider::consentKey(entry)), entry.id, endpoint);
    // Only the state NotAsked leads to the question; once there is an answer, it is not put again
    // here.
    if (state != AiConsent::NotAsked) {
        return;
    }
    // Runs on without holding up the caller; the settings are applied again when the request has
    // ended.
    QCoro::connect(askConsentThenApplyAiSettings(entry), this, [] {});
}

// The entry is taken by value because the coroutine outlives the caller's local copy.
QCoro::Task<> AiConcern::askConsentThenApplyAiSettings(AiProvider entry) {
    QPointer<AiConcern> self(this);
    const QString endpoint = AiProvider::effectiveBaseUrl(entry, services_.settings);
    co_await AiConsent::request(entry, endpoint, services_.settings, services_.consentAlert);
    if (self) {
        self->applyAiSettings();
    }
}

void AiConcern::startHealthChecks() {
    // The previous loop is cancelled first, so that repeated starts do not leave several loops
    // probing side by side.
    healthTask_.cancel();
    healthTask_ = MainTask::start([&](std::shared_ptr<CancellationToken> cancel) {
        return healthLoop(QPointer<AiConcern>(this), services_.clock, std::move(cancel));
    });
}

// The clock comes as a shared pointer held by the coroutine itself, because the sleep uses it and
// may outlast the object.
QCoro::Task<> AiConcern::healthLoop(QPointer<AiConcern> self, std::shared_ptr<pelnor::Clock> clock,
                                    std::shared_ptr<CancellationToken> cancel) {
    while (self && !cancel->isCancelled()) {
        co_await self->checkHealth();
        if (!self || cancel->isCancelled()) {
            break;
        }
        // A cancelled sleep ends early; the loop's test then ends the loop.
        co_await awaitEnd(cancellableSleep(*clock, self->healthPause(), cancel));
    }
}

std::chrono::seconds AiConcern::healthPause() const {
    // Without a ready on-device model this pause applies whether or not the API answers. A state
    // not yet checked counts as not ready.
    if (!lastFmOk_.value_or(false)) {
        return kPauseWithoutOnDevice;
    }
    return apiReachable_ ? kPauseReachable : kPauseUnreachable;
}

QCoro::Task<> AiConcern::checkHealth() {
    const auto onDevice = OnDeviceChatBackend::availability(*services_.onDeviceModel);
    // An empty lastFmOk_ differs from both true and false, so the first check applies the settings
    // in any case, but without a message. Later, true to true does nothing, and true to false
    // reports and applies.
    if (lastFmOk_ != onDevice.ok) {
        const bool first = !lastFmOk_.has_value();
        lastFmOk_ = onDevice.ok;
        if (!first) {
            report(onDevice.ok
                       ? QStringLiteral("[AI] 本机模型已就绪 / On-device model ready")
                       : QStringLiteral("[AI] 本机模型不可用 / On-device model unavailable: ") +
                             onDevice.reason);
        }
        applyAiSettings();
    }

    const Settings& settings = services_.settings;
    const AiProvider entry = AiProvider::find(provider(settings));
    if (isOnDevice(entry)) {
        co_return;
    }
    const QString endpoint = AiProvider::effectiveBaseUrl(entry, settings);
    const QString key = services_.secrets.value(AiProvider::secretName(entry));
    // Without a verified key, an offered provider and consent, no probe is sent. A key marked as
    // failed in probe() therefore ends the probing here.
    if (AiProvider::verificationState(entry, endpoint, key, settings) != AiProvider::Verified ||
        !AiProvider::isOffered(entry, settings) || !AiConsent::consentAllows(entry, settings)) {
        co_return;
    }
    const auto limit = apiReachable_ ? kProbeReachable : kProbeUnreachable;
    const auto now = services_.clock->monotonic();
    // The loop may come round more often than a probe is due; one is sent only when more than the
    // limit has passed since the last.
    if (lastApiProbe_ && now - *lastApiProbe_ <= limit) {
        co_return;
    }
    // Set before the wait, so the interval counts from the start of the probe and a check made
    // during it does not send another.
    lastApiProbe_ = now;
    co_await probe(entry);
}

QCoro::Task<> AiConcern::probe(AiProvider entry) {
    QPointer<AiConcern> self(this);
    const QString endpoint = AiProvider::effectiveBaseUrl(entry, services_.settings);
    const QString key = services_.secrets.value(AiProvider::secretName(entry));
    const auto answer = co_await services_.api.listModels(
        endpoint, key.isEmpty() ? std::nullopt : std::optional(key), entry);
    if (!self) {
        co_return;
    }
    if (answer) {
        authFailures_ = 0;
        // Settings are applied only on the way back from unreachable; a routine success leaves the
        // client in use alone.
        if (!apiReachable_) {
            apiReachable_ = true;
            report(QStringLiteral("[AI] API 已恢复 / API reachable again"));
            applyAiSettings();
        }
        co_return;
    }
    const auto* refusal = std::get_if<ApiError>(&answer.error());
    // Counts refusals of the key in a row, and any other failure starts again: refusal, time-out,
    // refusal gives 1, 0, 1. The first refusal falls through to the unreachable branch below; the
    // second marks the key.
    authFailures_ = refusal && refusal->auth ? authFailures_ + 1 : 0;
    logWarning(QStringLiteral("[health] API probe failed: ") + describe(answer.error()));

    if (authFailures_ >= 2) {
        authFailures_ = 0;
        Settings& settings = services_.settings;
        const QString nowEndpoint = AiProvider::effectiveBaseUrl(entry, settings);
        const QString nowKey = services_.secrets.value(AiProvider::secretName(entry));
        if (AiProvider::verificationState(entry, nowEndpoint, nowKey, settings) ==
            AiProvider::Verified) {
            // Counts as failed until the user tests the key again, which stops the probes.
            settings.setValue(AiProvider::verifiedSignatureKey(entry),
                              QLatin1Char('!') +
                                  apiVerificationSignature(nowEndpoint, nowKey, settings));
            // The server did answer, so it is not treated as out of reach. From here on the failed
            // verification keeps the API off.
            apiReachable_ = true;
            logWarning(QStringLiteral("[health] API key rejected by ") + entry.id +
                       QStringLiteral("; marked for a new test"));
            report(QStringLiteral("[AI] ") +
                   L10n::text(
                       QStringLiteral("服务端拒绝了 API Key，已停用；请到设置里检查后重新测试 / "
                                      "The server rejected the API key; check it in "
                                      "Settings and test again")));
            applyAiSettings();
            co_return;
        }
    }
    // Reported and applied once for each outage; further failed probes only add the warning to the
    // log.
    if (apiReachable_) {
        apiReachable_ = false;
        report(QStringLiteral("[AI] API 暂时连不上，") +
               (lastFmOk_.value_or(false) ? QStringLiteral("改用本机模型")
                                          : QStringLiteral("AI 功能暂停")) +
               QStringLiteral(" / API unreachable"));
        applyAiSettings();
    }
}

void AiConcern::report(const QString& message) {
    logInfo(message);
    // A demo writes the message to the log but shows no status line.
    if (!links_.demo()) {
        links_.addStatus(Wording::of(message));
    }
}

void AiConcern::backOffApi(const QString& error, const QString& tag) {
    if (auto line = service_.backOff(error, tag)) {
        report(*line);
    }
}

void AiConcern::noteApiRefusals() {
    // There is no client until applyAiSettings() has run once.
    if (!llm_) {
        return;
    }
    if (auto notice = service_.noteRefusals(llm_->primary_refusals())) {
        logWarning(notice->warning);
        report(notice->notice);
    }
}

void AiConcern::applyAgentContext() {
    links_.questions->set_agent_context(links_.agentContext());
}

std::function<void(const QString&)> AiConcern::statusMessageHandler() {
    // The handler is handed to the translator and may be called after this object is gone; it then
    // does nothing.
    return [self = QPointer<AiConcern>(this)](const QString& message) {
        if (self) {
            self->report(message);
        }
    };
}

void AiConcern::applyAnsweringAgent() {
    const Settings& settings = services_.settings;
    const QString key = QStringLiteral("qaAgent");
    // Only a stored "false" turns the agent off outright. With nothing stored, or "true", it
    // follows apiAvailable_, so a lost API switches it off and a returning one switches it on
    // again.
    if (settings.isStored(key) && !settings.boolean(key, true)) {
        links_.questions->set_agent(false);
        logInfo(QStringLiteral("[qa] answering agent off"));
        return;
    }
    links_.questions->set_agent(apiAvailable_);
    logInfo(QStringLiteral("[qa] answering agent ") +
            (apiAvailable_ ? QStringLiteral("on") : QStringLiteral("off (no API model)")));
}

// Clears the failure state without building a client: the one in use keeps its API switch until
// applyAiSettings() runs.
void AiConcern::markReachable(std::optional<QDateTime> lastProbe) {
    apiReachable_ = true;
    authFailures_ = 0;
    // With no probe time given, the next check that gets as far as the interval test probes at
    // once.
    lastApiProbe_.reset();
    if (lastProbe) {
        // The sheet gives a wall time; probes are timed on the monotonic one.
        const auto ago = services_.clock->wall() - lastProbe->toStdSysMilliseconds();
        // The age carries over between the clocks: a probe 40 seconds ago, with the monotonic
        // clock at 1000 seconds, is noted as 960.
        lastApiProbe_ = services_.clock->monotonic() -
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(ago);
    }
    emit changed();
}

void AiConcern::requestUpload() {
    links_.requestUpload();
}

} // namespace corvela
