/*
 * Drives the form that sets up a language-model service: load() turns stored settings into fields,
 * fetch() refreshes the model list, and testAndSave() takes the fields through consent, checks and
 * storing. An empty endpoint or model field stands for the provider's default, both on loading and
 * on saving. Observers follow along through stateChanged. testAndSave() copies the provider,
 * endpoint, key and model before it first suspends, so edits made while it waits do not change
 * what is tested and saved.
 */
#include "settings/AiSetupSheet.h"

#include "async/CoreAwait.h"
#include "settings/AiConsent.h"

#include <QMetaObject>
#include <QTimeZone>

#include <algorithm>

namespace corvela {

// Only the provider is chosen here; the key, endpoint and model fields stay empty until load()
// runs.
AiSetupSheet::AiSetupSheet(Settings& settings, SecretStore& secrets, ApiClient& client,
                           ConsentAlert& alert, Host& host, std::shared_ptr<pelnor::Clock> clock,
                           QObject* parent)
    : QObject(parent), settings_(settings), secrets_(secrets), client_(client), alert_(alert),
      host_(host), clock_(std::move(clock)), providerId_(AiProvider::initialServiceId(settings)) {}

void AiSetupSheet::setProviderId(const QString& id) {
    providerId_ = id;
    load();
}

AiProvider AiSetupSheet::provider() const {
    return AiProvider::find(providerId_);
}

QString AiSetupSheet::endpoint() const {
    return baseUrl.isEmpty() ? provider().baseUrl : baseUrl;
}

// Worked out from the current fields on each call, so editing the key or endpoint shows at once
// and there is no flag to reset.
bool AiSetupSheet::isVerified() const {
    return AiProvider::verificationState(provider(), endpoint(), apiKey, settings_) ==
           AiProvider::Verified;
}

// While Pinging (2) is current, step 1 is done and step 2 is not; at Done (4), steps 1 to 3 are
// done.
bool AiSetupSheet::isStepDone(int n) const {
    const int current = static_cast<int>(step_);
    return current <= 4 && n < current;
}

void AiSetupSheet::setStep(Step step) {
    step_ = step;
    emit stateChanged();
}

void AiSetupSheet::fail(const QString& message) {
    // The error is set first because setStep() emits the signal, and a slot that reads error()
    // then must find the new message.
    error_ = Wording::of(message);
    setStep(Step::Idle);
}

void AiSetupSheet::load() {
    const QList<AiProvider> services = AiProvider::offeredServices(settings_);
    const bool offered = std::ranges::any_of(
        services, [&](const AiProvider& entry) { return entry.id == providerId_; });
    // The chosen provider may not be among those offered under the present settings; the first
    // offered service then takes its place, so the form never loads one that was filtered out.
    if (!offered) {
        providerId_ = services.isEmpty() ? QStringLiteral("local") : services.front().id;
    }
    const AiProvider p = provider();
    const QString effectiveUrl = AiProvider::effectiveBaseUrl(p, settings_);
    // A value equal to the default is shown as an empty field, which endpoint() resolves to the
    // same default again.
    baseUrl = effectiveUrl == p.baseUrl ? QString() : effectiveUrl;
    const QString effectiveModel = AiProvider::effectiveModel(p, settings_);
    model = effectiveModel == p.defaultModel ? QString() : effectiveModel;
    apiKey = secrets_.value(AiProvider::secretName(p));
    const QStringList stored = settings_.strings(AiProvider::modelsKey(p));
    models_ = stored.isEmpty() ? p.models : stored;
    error_.reset();
    setStep(Step::Idle);
}

QCoro::Task<> AiSetupSheet::fetch() {
    // A second call while a listing is running is dropped. The flag is lowered after success and
    // failure alike, so a failed listing can be repeated.
    if (fetching_) {
        co_return;
    }
    fetching_ = true;
    error_.reset();
    emit stateChanged();
    const AiProvider p = provider();
    const QString key = apiKey.trimmed();
    auto listed = co_await client_.listModels(endpoint(),
                                              key.isEmpty() ? std::nullopt : std::optional(key), p);
    if (listed) {
        models_ = *listed;
        // An empty answer clears the menu but leaves the stored list alone, so a later load() can
        // bring the earlier models back.
        if (!listed->isEmpty()) {
            settings_.setValue(AiProvider::modelsKey(p), *listed);
            if (model.isEmpty()) {
                model = listed->contains(p.defaultModel) ? p.defaultModel : listed->front();
            }
        }
    } else {
        error_ = Wording::of(describe(listed.error()));
    }
    fetching_ = false;
    emit stateChanged();
}

QCoro::Task<> AiSetupSheet::testAndSave() {
    const AiProvider p = provider();
    const QString target = endpoint();
    const QString key = apiKey.trimmed();
    const QString chosenModel = model.isEmpty() ? p.defaultModel : model;
    const std::optional<QString> sentKey = key.isEmpty() ? std::nullopt : std::optional(key);
    error_.reset();
    emit stateChanged();

    // Consent is settled before any request below can go out. The host is told even on a negative
    // answer, because a refusal may just have been recorded.
    if (!co_await AiConsent::request(p, target, settings_, alert_)) {
        error_ = Wording::of(QStringLiteral(
            "没有你的允许，不会启用这个服务 / This service stays off without your permission"));
        emit stateChanged();
        host_.applyAiSettings();
        co_return;
    }
    if (p.needsKey && key.isEmpty()) {
        fail(QStringLiteral("请输入 API Key / enter an API key"));
        co_return;
    }
    if (chosenModel.isEmpty()) {
        fail(QStringLiteral("请填写模型名 / enter a model name"));
        co_return;
    }

    // When this endpoint and key have passed before, the listing, the test message and the writing
    // of the key are all skipped.
    const bool test =
        AiProvider::verificationState(p, target, key, settings_) != AiProvider::Verified;
    if (test) {
        setStep(Step::Listing);
        auto listed = co_await client_.listModels(target, sentKey, p);
        if (!listed) {
            fail(errorMessage(listed.error()));
            co_return;
        }
        // An empty list is no failure, as listModels() also returns one for servers without that
        // route. The menu is kept and the test message decides.
        if (!listed->isEmpty()) {
            models_ = *listed;
            settings_.setValue(AiProvider::modelsKey(p), *listed);
        }
        setStep(Step::Pinging);
        auto answered = co_await client_.sendTestRequest(target, sentKey, chosenModel, p);
        if (!answered) {
            fail(errorMessage(answered.error()));
            co_return;
        }
        // A tested key that the keyring does not keep would leave a provider marked verified
        // with no key behind it.
        if (!secrets_.setValue(AiProvider::secretName(p), key) && !key.isEmpty()) {
            fail(QStringLiteral("Key 没能存进系统钥匙环，请确认桌面的密钥服务在运行 / "
                                "the key could not be stored: is the desktop's keyring "
                                "running?"));
            co_return;
        }
    }

    // Every failure above returns before this point, so the stored provider choice changes only
    // after all checks have passed.
    setStep(Step::Saving);
    // A default is stored as an empty string, which effectiveBaseUrl() reads as "use the catalog's
    // value", so the setting follows the catalog if its default changes.
    settings_.setValue(AiProvider::baseUrlKey(p), target == p.baseUrl ? QString() : target);
    settings_.setValue(AiProvider::modelKey(p),
                       chosenModel == p.defaultModel ? QString() : chosenModel);
    settings_.setValue(QStringLiteral("apiProvider"), p.id);
    if (test) {
        // Queued, so the upload is requested only once control is back in the event loop, after
        // the signature and the other values below are written. With this object as context, Qt
        // drops the call if the sheet is destroyed first.
        QMetaObject::invokeMethod(this, [this] { host_.requestUpload(); }, Qt::QueuedConnection);
        settings_.setValue(AiProvider::verifiedSignatureKey(p),
                           apiVerificationSignature(target, key, settings_));
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            clock_->wall().time_since_epoch());
        host_.markReachable(QDateTime::fromMSecsSinceEpoch(now.count(), QTimeZone::UTC));
    } else {
        host_.markReachable(std::nullopt);
    }
    host_.applyAiSettings();
    setStep(Step::Done);

    co_await awaitEnd(clock_->sleep(kDismissDelay), this);
    emit dismiss();
}

} // namespace corvela
