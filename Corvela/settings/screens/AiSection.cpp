/*
 * Backs the form that picks an AI provider, edits its endpoint, model and key, and tests them. The
 * provider and the fallback switch are written to Settings and come back through settingChanged.
 * Endpoint and model are stored as they are edited, but the key stays in memory until runTest has
 * had its answers. runFetch and runTest are coroutines working on copied values and shared
 * services; they reach the section through a QPointer, since it can be gone after a co_await. The
 * status shown is the last action's result or, when idle, what the stored verification and consent
 * say.
 */
#include "settings/screens/AiSection.h"

#include "languages/L10n.h"
#include "languages/OnDeviceProvider.h"
#include "platform/ondevice/OnDeviceChatBackend.h"
#include "session/Engine.h"
#include "settings/AiConsent.h"
#include "settings/ApiClient.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

#include <algorithm>

namespace corvela {

namespace {
const QString kProvider = QStringLiteral("apiProvider");
const QString kFallback = QStringLiteral("fmFallback");

// An empty key is passed on as no key at all, not as an empty string.
std::optional<QString> sentKey(const QString& key) {
    return key.isEmpty() ? std::nullopt : std::optional(key);
}
} // namespace

// What a running fetch or test needs, held in the coroutine itself. The shared pointers keep the
// services alive if the section is destroyed meanwhile; the engine is only watched, so it must be
// checked before each use.
struct AiSection::Parts {
    std::shared_ptr<Settings> settings;
    std::shared_ptr<SecretStore> secrets;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<ConsentAlert> alert;
    std::shared_ptr<pelnor::Clock> clock;
    QPointer<Engine> engine;

    void apply() const {
        if (engine) {
            engine->ai().applyAiSettings();
        }
    }
};

AiSection::AiSection(QObject* parent) : SettingsSection(parent) {}

AiSection::~AiSection() = default;

AiSection::Parts AiSection::parts() const {
    const Services& services = engine()->services();
    // Filled by position, so the order must match the members of Parts. engine() is used
    // unchecked: call this only once the engine has been given.
    return {services.settings,     services.secrets, services.apiClient,
            services.consentAlert, services.clock,   engine()};
}

void AiSection::setProviderId(const QString& id) {
    // Writes only the setting; providerId_ follows in settingChanged, which also loads the new
    // provider's fields. An empty id is ignored, so the choice cannot be blanked.
    if (settings() && !id.isEmpty() && id != providerId_) {
        settings()->setValue(kProvider, id);
    }
}

bool AiSection::onDevice() const {
    return isOnDeviceProvider(providerId_);
}

void AiSection::setBaseUrl(const QString& url) {
    if (url == baseUrl_) {
        return;
    }
    baseUrl_ = url;
    emit stateChanged();
    saveEndpoint();
}

void AiSection::setApiKey(const QString& key) {
    if (key == apiKey_) {
        return;
    }
    // Held in memory only; runTest is what puts a key into the secret store. Going back to Idle
    // drops the verdict on the previous key, and statusText then weighs the new one against the
    // stored verification.
    apiKey_ = key;
    setStatus(Status::Idle);
}

void AiSection::setModel(const QString& model) {
    if (model == model_) {
        return;
    }
    model_ = model;
    emit stateChanged();
    saveModel();
}

bool AiSection::showsKey() const {
    const AiProvider p = provider();
    // A local endpoint may or may not ask for a key, so "local" shows the field even when needsKey
    // is false.
    return !onDevice() && (p.needsKey || p.id == QStringLiteral("local"));
}

QString AiSection::keyTitle() const {
    return QStringLiteral("API Key (") + L10n::text(provider().keyHint) + u')';
}

QString AiSection::endpointPlaceholder() const {
    return provider().baseUrl;
}

QString AiSection::modelPlaceholder() const {
    const QString model = provider().defaultModel;
    return model.isEmpty() ? QStringLiteral("model") : model;
}

QStringList AiSection::models() const {
    if (!settings()) {
        return {};
    }
    const AiProvider p = provider();
    // A list fetched from the endpoint takes the place of the provider's built-in names, which
    // remain the answer while none is stored.
    const QStringList listed = settings()->strings(AiProvider::modelsKey(p));
    return listed.isEmpty() ? p.models : listed;
}

QString AiSection::modelCaption() const {
    if (!settings()) {
        return {};
    }
    const AiProvider p = provider();
    const qsizetype listed = settings()->strings(AiProvider::modelsKey(p)).size();
    if (listed > 0) {
        // arg replaces every %1, so the count is in both language halves before L10n::text gets
        // the string. One listed model reads "1 model", three read "3 models".
        return L10n::text(
            (listed == 1 ? QStringLiteral("端点报告 %1 个模型，下拉里选 / endpoint reports %1 "
                                          "model, pick it from the menu")
                         : QStringLiteral("端点报告 %1 个模型，下拉里选 / endpoint reports %1 "
                                          "models, pick one from the menu"))
                .arg(listed));
    }
    if (p.models.isEmpty()) {
        return L10n::text(QStringLiteral(
            "还没有读取过模型列表，点「获取模型列表」 / model list not fetched yet, click Fetch "
            "models"));
    }
    return {};
}

bool AiSection::modelCaptionWarns() const {
    // True in just the case where modelCaption asks for a fetch: no fetched list and no built-in
    // names. Change the two conditions together.
    return settings() && settings()->strings(AiProvider::modelsKey(provider())).isEmpty() &&
           provider().models.isEmpty();
}

QString AiSection::note() const {
    const QString note = provider().note;
    return note.isEmpty() ? QString() : L10n::text(note);
}

QString AiSection::formEndpoint() const {
    // An empty field stands for the provider's own endpoint. Fetching, testing, consent and
    // verification all take the endpoint from here, so they judge the same one.
    return baseUrl_.isEmpty() ? provider().baseUrl : baseUrl_;
}

QString AiSection::statusText() const {
    // The latest action speaks first; only Idle goes on to what is stored about the provider.
    switch (status_) {
    case Status::Valid: {
        QString text = L10n::text(
            (validModels_ == 1
                 ? QStringLiteral("✓ 通过，已保存（%1 个模型可用） / passed and saved (%1 model)")
                 : QStringLiteral("✓ 通过，已保存（%1 个模型可用） / passed and saved (%1 models)"))
                .arg(validModels_));
        if (!modelFound_) {
            const QString note =
                L10n::pair(QStringLiteral("；注意：模型 %@ 不在列表里"),
                           QStringLiteral("note: model %@ is not in the list"), {model_});
            // The Chinese side brings its own separator.
            text += note.startsWith(u'；') ? note : QStringLiteral("; ") + note;
        }
        return text;
    }
    case Status::Invalid:
        return QStringLiteral("✗ ") + invalidText_.text();
    case Status::Checking:
        return L10n::text(QStringLiteral("正在测试… / testing…"));
    case Status::Idle:
        break;
    }
    if (!settings()) {
        return {};
    }
    const AiProvider p = provider();
    // Judged with the endpoint and key now in the form, so editing either can turn a verified
    // provider into an untested one although nothing stored was cleared.
    switch (AiProvider::verificationState(p, formEndpoint(), apiKey_, *settings())) {
    case AiProvider::Failed:
        return L10n::text(QStringLiteral(
            "✗ 服务端拒绝了这个 Key，请检查后重新测试 / the server rejected this key; check it and "
            "test again"));
    case AiProvider::Unknown:
        return L10n::text(
            QStringLiteral("未测试：通过测试后才启用 / not tested: used once it passes"));
    case AiProvider::Verified:
        break;
    }
    // Verification alone does not earn the tick: the provider must also be offered, and the user
    // must have consented to sending text to it.
    if (AiProvider::isOffered(p, *settings()) && AiConsent::consentAllows(p, *settings())) {
        return L10n::text(
            QStringLiteral("✓ 已验证，AI 功能使用此 API / verified; AI features use this API"));
    }
    return L10n::text(QStringLiteral("已验证，但还没有允许发送，点「测试」 / verified, but sending "
                                     "is not allowed yet. Press Test"));
}

QString AiSection::statusTone() const {
    // Takes the same decisions as statusText, so that tone and wording agree; a case added to one
    // belongs in the other too. A passed test whose model is not in the list is a "warning", not
    // "ok".
    switch (status_) {
    case Status::Valid:
        return modelFound_ ? QStringLiteral("ok") : QStringLiteral("warning");
    case Status::Invalid:
        return QStringLiteral("error");
    case Status::Checking:
        return {};
    case Status::Idle:
        break;
    }
    if (!settings()) {
        return {};
    }
    const AiProvider p = provider();
    switch (AiProvider::verificationState(p, formEndpoint(), apiKey_, *settings())) {
    case AiProvider::Failed:
        return QStringLiteral("error");
    case AiProvider::Unknown:
        return QStringLiteral("warning");
    case AiProvider::Verified:
        break;
    }
    return AiProvider::isOffered(p, *settings()) && AiConsent::consentAllows(p, *settings())
               ? QStringLiteral("ok")
               : QStringLiteral("warning");
}

bool AiSection::consentShown() const {
    if (!settings() || onDevice()) {
        return false;
    }
    const AiProvider p = provider();
    // The stored consent is weighed against the provider and the endpoint in the form, so editing
    // the endpoint can change the answer.
    return AiConsent::state(settings()->text(AiProvider::consentKey(p)), p.id, formEndpoint()) ==
           AiConsent::Allowed;
}

QString AiSection::consentText() const {
    return L10n::pair(QStringLiteral("已允许把文字发给 %@。"),
                      QStringLiteral("Sending text to %@ is allowed."),
                      {AiConsent::host(formEndpoint())});
}

bool AiSection::fallbackShown() const {
    // The on-device model cannot be a fallback for itself, nor on a device that is not eligible
    // for it.
    return !onDevice() && deviceEligible_;
}

void AiSection::setFmFallback(bool on) {
    // Only the setting is written here; settingChanged updates fmFallback_ and applies it.
    if (settings() && on != fmFallback_) {
        settings()->setValue(kFallback, on);
    }
}

QString AiSection::onDeviceText() const {
    if (fmOk_) {
        return L10n::text(
            QStringLiteral("本机模型可用（离线） / On-device model available (offline)"));
    }
    return L10n::text(fmReason_);
}

QString AiSection::nowText() const {
    if (!engine()) {
        return {};
    }
    return L10n::text(QStringLiteral("当前 / Now")) + QStringLiteral(": ") +
           L10n::text(engine()->ai().aiStatus());
}

QString AiSection::title() const {
    return L10n::key(QStringLiteral("ai_section"));
}

QString AiSection::providerLabel() const {
    return L10n::text(QStringLiteral("服务商 / Provider"));
}

QString AiSection::endpointLabel() const {
    return L10n::text(QStringLiteral("端点 / Endpoint"));
}

QString AiSection::modelLabel() const {
    return L10n::text(QStringLiteral("模型 / Model"));
}

QString AiSection::expandText() const {
    return L10n::text(QStringLiteral("展开 / Expand"));
}

QString AiSection::fetchTitle() const {
    return L10n::text(QStringLiteral("获取模型列表 / Fetch models"));
}

QString AiSection::fetchHelp() const {
    return L10n::text(QStringLiteral(
        "从端点的 /models 读取可用模型 / Read the available models from the endpoint"));
}

QString AiSection::testTitle() const {
    return L10n::text(QStringLiteral("测试 / Test"));
}

QString AiSection::withdrawTitle() const {
    return L10n::text(QStringLiteral("撤回 / Withdraw"));
}

QString AiSection::explanation() const {
    return L10n::text(QStringLiteral(
        "列出模型并发送一条测试请求；通过后 Key 才保存并启用。验证过的 Key "
        "不用再测，换服务商或模型也不用；只有换了 Key 或端点，或者服务端拒绝这个 Key 时才要重测。 "
        "/ "
        "Lists models and sends one test request; the key is saved and used once it passes. A "
        "verified key is not tested again when you switch provider or model, only when the key or "
        "endpoint changes or the server rejects the key."));
}

QString AiSection::fallbackLabel() const {
    return L10n::text(QStringLiteral(
        "本机模型兜底：API 连不上或未测试时用本机模型 / On-device model fallback when the API is "
        "down or untested"));
}

QString AiSection::recheckHelp() const {
    return L10n::text(QStringLiteral("重新检测 / Re-check"));
}

void AiSection::ensureOfferedProvider() {
    if (!settings()) {
        return;
    }
    const QList<AiProvider> offered = AiProvider::offered(*settings(), deviceEligible_);
    // The stored provider may not be among those offered on this device, so the choice is checked
    // before its fields are loaded.
    const bool chosen = std::any_of(offered.begin(), offered.end(),
                                    [this](const AiProvider& p) { return p.id == providerId_; });
    if (!chosen) {
        // Stored, the change loads the new provider's fields.
        const QString first = offered.isEmpty() ? QStringLiteral("local") : offered.front().id;
        // Returns early because settingChanged loads the fields for the new id, while loading here
        // would still use the old one. With nothing offered and "local" already chosen, nothing is
        // written and the fields load below.
        if (first != providerId_) {
            settings()->setValue(kProvider, first);
            return;
        }
    }
    loadProviderFields();
}

void AiSection::loadProviderFields() {
    // Loads once per change of provider. Loading the same one again would replace a key typed but
    // not yet tested with the stored one.
    if (loadedProvider_ == providerId_) {
        return;
    }
    loadedProvider_ = providerId_;
    const AiProvider p = provider();
    baseUrl_ = AiProvider::effectiveBaseUrl(p, *settings());
    model_ = AiProvider::effectiveModel(p, *settings());
    apiKey_ =
        onDevice() ? QString() : engine()->services().secrets->value(AiProvider::secretName(p));
    status_ = Status::Idle;
    emit stateChanged();
    // Unchanged values write nothing; a stored endpoint the provider ignores is cleared.
    saveEndpoint();
    saveModel();
}

void AiSection::saveEndpoint() {
    if (!onDevice()) {
        saveProviderValue(AiProvider::baseUrlKey(provider()), baseUrl_, provider().baseUrl);
    }
}

void AiSection::saveModel() {
    if (!onDevice()) {
        saveProviderValue(AiProvider::modelKey(provider()), model_, provider().defaultModel);
    }
}

// A value equal to the provider's own is stored as none; an unchanged value writes nothing.
void AiSection::saveProviderValue(const QString& key, const QString& value,
                                  const QString& providerDefault) {
    // With the default "m1", "m1" is stored as an empty string and "m2" as "m2". The comparison
    // below uses this stored form, so choosing "m1" over an empty entry writes nothing and leaves
    // the AI health alone.
    const QString stored = value == providerDefault ? QString() : value;
    if (settings()->string(key) != stored) {
        settings()->setValue(key, stored);
        resetAiHealthAndApply();
    }
}

void AiSection::resetAiHealthAndApply() {
    // The old verdict and reachability are dropped before the settings are applied, so that
    // applying them does not start from the previous endpoint's state. The engine is not checked
    // here and must have been given.
    setStatus(Status::Idle);
    // The next health probe is not held back by the old provider's failures.
    engine()->ai().markReachable(std::nullopt);
    engine()->ai().applyAiSettings();
}

void AiSection::setStatus(Status status, QString text) {
    // Both fields are set before the signal, because statusText reads them in answer to it. A call
    // without a text wipes the earlier error.
    status_ = status;
    invalidText_ = Wording::of(std::move(text));
    emit stateChanged();
}

void AiSection::chooseModel(const QString& name) {
    setModel(name);
}

void AiSection::fetchModels() {
    if (!settings() || fetching_) {
        return;
    }
    fetching_ = true;
    emit stateChanged();
    // The form's values are copied into the coroutine now, so edits made during the fetch do not
    // alter the request. `this` becomes a QPointer, which turns null when the section is
    // destroyed.
    fetch_ = MainTask::start([&](auto) {
        return runFetch(parts(), this, provider(), formEndpoint(), apiKey_.trimmed());
    });
}

QCoro::Task<> AiSection::runFetch(Parts parts, QPointer<AiSection> self, AiProvider p,
                                  QString endpoint, QString key) {
    // Each way out of the coroutine goes through here: fetching_ must be cleared, or fetchModels
    // would refuse to start again.
    const auto end = [&self](Status status, QString text = {}) {
        if (self) {
            self->fetching_ = false;
            self->setStatus(status, std::move(text));
        }
    };
    if (p.needsKey && key.isEmpty()) {
        end(Status::Invalid, QStringLiteral("请输入 API Key / enter an API key"));
        co_return;
    }
    const auto listed = co_await parts.client->listModels(endpoint, sentKey(key), p);
    if (!listed) {
        end(Status::Invalid, errorMessage(listed.error()));
        co_return;
    }
    // Answering with no models counts as a failure here, since there is nothing to pick from;
    // runTest accepts an empty list and goes on to its request.
    if (listed->isEmpty()) {
        end(Status::Invalid, QStringLiteral("该端点不提供模型列表，请手工填写模型名 / endpoint has "
                                            "no model list, type the model name"));
        co_return;
    }
    // Stored for the provider that was asked, even if the section is gone or shows another one by
    // now.
    parts.settings->setValue(AiProvider::modelsKey(p), *listed);
    // The model is touched only while the form still shows the provider that was asked. With "a"
    // chosen, a list of "b" and "c" switches it to "b", whereas a list of "b" and "a" leaves it.
    if (self && self->providerId_ == p.id &&
        (self->model_.isEmpty() || !listed->contains(self->model_))) {
        self->setModel(listed->front());
    }
    end(Status::Idle);
}

void AiSection::startKeyTest() {
    if (!settings() || onDevice() || testing()) {
        return;
    }
    const AiProvider p = provider();
    // An empty field tests the provider's default model; if that is empty too, runTest stops and
    // asks for a name.
    const QString model = model_.isEmpty() ? p.defaultModel : model_;
    test_ = MainTask::start(
        [&](auto) { return runTest(parts(), this, p, formEndpoint(), apiKey_.trimmed(), model); });
}

// Asks for consent, lists the models, sends one request, then stores the key and last the
// verification. Keep this order: neither request goes out before consent, and no key is recorded
// as verified before the secret store has taken it.
QCoro::Task<> AiSection::runTest(Parts parts, QPointer<AiSection> self, AiProvider p,
                                 QString endpoint, QString key, QString model) {
    // Stays valid across the co_awaits because `parts` lives in the coroutine and shares ownership
    // of the settings.
    Settings& settings = *parts.settings;
    const bool allowed = co_await AiConsent::request(p, endpoint, settings, *parts.alert);
    if (self) {
        emit self->stateChanged();
    }
    if (!allowed) {
        // The engine is brought up to date even if the section has been destroyed while the
        // question was open.
        parts.apply();
        if (self) {
            self->setStatus(Status::Invalid,
                            QStringLiteral("没有你的允许，不会启用这个服务 / This service stays "
                                           "off without your permission"));
        }
        co_return;
    }
    if (self) {
        self->setStatus(Status::Checking);
    }
    const auto fail = [&](const QString& text, bool refusedKey) {
        // Only a verified key is marked as refused; one never verified stays untested.
        if (refusedKey &&
            AiProvider::verificationState(p, endpoint, key, settings) == AiProvider::Verified) {
            // The leading "!" turns a verification into a refusal of this same endpoint and key. A
            // verified key that the server rejects is stored as "!" plus its signature; for an
            // untested key nothing is written.
            settings.setValue(AiProvider::verifiedSignatureKey(p),
                              u'!' + apiVerificationSignature(endpoint, key, settings));
        }
        parts.apply();
        if (self) {
            self->setStatus(Status::Invalid, text);
        }
    };
    const auto failWith = [&](const ApiFailure& failure) {
        // Only an ApiError with `auth` set speaks against the key. Other failures are shown, but
        // leave the stored verification as it was.
        const auto* error = std::get_if<ApiError>(&failure);
        fail(errorMessage(failure), error && error->auth);
    };
    // Stopped before the first request; `false`, because no server has judged a key yet.
    if (p.needsKey && key.isEmpty()) {
        fail(QStringLiteral("请输入 API Key / enter an API key"), false);
        co_return;
    }
    if (model.isEmpty()) {
        fail(QStringLiteral("请填写模型名 / enter a model name"), false);
        co_return;
    }
    const auto listed = co_await parts.client->listModels(endpoint, sentKey(key), p);
    if (!listed) {
        failWith(listed.error());
        co_return;
    }
    // A list alone does not show that the chosen model answers, so one request is sent with it.
    const auto answered = co_await parts.client->sendTestRequest(endpoint, sentKey(key), model, p);
    if (!answered) {
        failWith(answered.error());
        co_return;
    }
    // Passed.
    if (!listed->isEmpty()) {
        settings.setValue(AiProvider::modelsKey(p), *listed);
    }
    // An empty list says nothing against the model, which has just answered. With "a" and "b"
    // listed, model "c" still passes, but with a note and the "warning" tone.
    const bool modelFound = listed->isEmpty() || listed->contains(model);
    // A tested key that the keyring does not keep would leave the provider verified with no
    // key behind it.
    if (!parts.secrets->setValue(AiProvider::secretName(p), key) && !key.isEmpty()) {
        // `false`, since the server accepted the key and only storing it failed. An empty key does
        // not lead here: there is nothing to keep.
        fail(QStringLiteral("Key 没能存进系统钥匙环，请确认桌面的密钥服务在运行 / "
                            "the key could not be stored: is the desktop's keyring running?"),
             false);
        co_return;
    }
    if (parts.engine) {
        QPointer<Engine> engine = parts.engine;
        QMetaObject::invokeMethod(
            engine, [engine] { engine->ai().requestUpload(); }, Qt::QueuedConnection);
    }
    // Written only now that the key is stored. It takes the place of an earlier "!" entry, so a
    // key once refused can become verified again.
    settings.setValue(AiProvider::verifiedSignatureKey(p),
                      apiVerificationSignature(endpoint, key, settings));
    if (parts.engine) {
        // The clock's wall time is cut to whole milliseconds and handed over as UTC.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            parts.clock->wall().time_since_epoch());
        parts.engine->ai().markReachable(
            QDateTime::fromMSecsSinceEpoch(now.count(), QTimeZone::UTC));
    }
    parts.apply();
    if (self) {
        // The count and the model's presence are set before the status, because setStatus sends
        // the signal on which statusText and statusTone are read again.
        self->validModels_ = static_cast<int>(listed->size());
        self->modelFound_ = modelFound;
        self->setStatus(Status::Valid);
    }
}

void AiSection::withdrawConsent() {
    if (!settings() || onDevice()) {
        return;
    }
    // Only the consent is taken back; the stored verification is not touched here, so the idle
    // status can become "verified, but sending is not allowed yet".
    AiConsent::refuse(provider(), formEndpoint(), *settings());
    resetAiHealthAndApply();
}

void AiSection::recheckOnDeviceModel() {
    const std::shared_ptr<OnDeviceModel> model = engine()->services().onDeviceModel;
    // Without a model service the last known answer stays. Eligibility is not asked again, only
    // whether the model can be used now.
    if (model) {
        const auto availability = OnDeviceChatBackend::availability(*model);
        fmOk_ = availability.ok;
        fmReason_ = availability.reason;
    }
    emit stateChanged();
    engine()->ai().applyAiSettings();
}

void AiSection::attached() {
    const std::shared_ptr<OnDeviceModel> model = engine()->services().onDeviceModel;
    if (model) {
        // Eligibility comes first, because both the provider list and ensureOfferedProvider below
        // depend on it.
        deviceEligible_ = OnDeviceChatBackend::deviceEligible(*model);
        const auto availability = OnDeviceChatBackend::availability(*model);
        fmOk_ = availability.ok;
        fmReason_ = availability.reason;
    }
    providers_.setProviders(AiProvider::offered(*settings(), deviceEligible_));
    // The defaults are the on-device provider and a fallback that is on. Both must be read before
    // ensureOfferedProvider, which compares providerId_ with the offered ones.
    providerId_ = settings()->string(kProvider, kOnDeviceProvider);
    fmFallback_ = settings()->boolean(kFallback, true);
    connect(&engine()->ai(), &AiConcern::changed, this, &AiSection::stateChanged);
    ensureOfferedProvider();
    // Read before the engine was given: every value reads anew.
    emit stateChanged();
}

void AiSection::settingChanged(const QString& key) {
    // Tested ahead of the "api" prefix below, which "apiProvider" also matches; in the other order
    // a change of provider would only refresh the captions.
    if (key == kProvider) {
        const QString id = settings()->string(kProvider, kOnDeviceProvider);
        if (id == providerId_) {
            return;
        }
        providerId_ = id;
        emit stateChanged();
        emit textsChanged();
        // The fields come before the reset, so that whatever loading them stores is in place when
        // the settings are applied.
        loadProviderFields();
        resetAiHealthAndApply();
    } else if (key == kFallback) {
        const bool on = settings()->boolean(kFallback, true);
        if (on != fmFallback_) {
            fmFallback_ = on;
            emit stateChanged();
            engine()->ai().applyAiSettings();
        }
    } else if (key.startsWith(QStringLiteral("api")) ||
               key.startsWith(QStringLiteral("aiConsent_")) ||
               key == QStringLiteral("storefrontCountry")) {
        // A model list, a verification or a consent: the captions and the status follow.
        emit stateChanged();
    }
}

void AiSection::retranslate() {
    // The section's own texts are built at each read, so the signal is enough for them; the
    // provider list has to be told separately.
    providers_.retranslate();
    emit stateChanged();
}

} // namespace corvela
