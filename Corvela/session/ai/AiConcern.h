#pragma once

#include "async/CancellationToken.h"
#include "async/MainTask.h"
#include "languages/Wording.h"
#include "llm/LlmClient.h"
#include "platform/ondevice/OnDeviceModel.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"
#include "session/ai/AiServiceState.h"
#include "settings/AiProvider.h"
#include "settings/AiSetupSheet.h"
#include "settings/ApiClient.h"
#include "settings/ConsentAlert.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelnor {
class KnowledgeBase;
class NotesEngine;
class QuestionsEngine;
} // namespace pelnor

namespace corvela {

// The AI concern of the session controller: turns the user's AI settings into the core's
// language-model client (the chosen API provider, with the on-device model as its fallback
// where wanted and possible), hands it to the notes and questions engines and the knowledge
// base, publishes whether AI can be used and why not, watches the on-device model and the
// service's health, and keeps the service's back-off and refusal count.
//
// It is the AI setup sheet's host. Every wait and "now" comes from the injected clock.
// Main thread only; the health loop and the consent question are main-thread tasks that hold
// the concern weakly.
class AiConcern : public QObject, public AiSetupSheet::Host {
    Q_OBJECT
public:
    // What the concern reaches outside the controller.
    struct Services {
        Settings& settings;
        SecretStore& secrets;
        std::shared_ptr<pelnor::Clock> clock;
        std::shared_ptr<OnDeviceModel> onDeviceModel;
        // Where the on-device model is looked for, named in the status texts.
        QString onDeviceModelPath;
        ApiClient& api;
        ConsentAlert& consentAlert;
        // The application log; lines begin with their area tag.
        pelnor::LogSink log;
    };

    // What it gives to and asks of the rest of the controller. The knowledge base is the one
    // in use; setKnowledgeBase() follows a replacement.
    // Its functions reach into the controller, which owns this part and outlives every call.
    struct Links {
        std::shared_ptr<pelnor::NotesEngine> notes;
        std::shared_ptr<pelnor::QuestionsEngine> questions;
        std::shared_ptr<pelnor::KnowledgeBase> knowledgeBase;
        // Appends a status line to the captions.
        std::function<void(const Wording&)> addStatus;
        // Demo mode: messages go to the log only.
        std::function<bool()> demo;
        // A session is running.
        std::function<bool()> eventActive;
        // Who the user is, the date and the target project, for the research agent.
        std::function<std::string()> agentContext;
        std::function<void()> scheduleEmbedding;
        // Prepares the on-device translator for the target language, its status messages
        // going to `onStatus`.
        std::function<void(std::function<void(const QString&)> onStatus, const QString& target)>
            prepareTranslator;
        // Asks the settings sync for an upload.
        std::function<void()> requestUpload;
    };

    static constexpr double kRequestTimeoutSecs = 15.0;
    static constexpr std::chrono::seconds kProbeReachable{300};
    static constexpr std::chrono::seconds kProbeUnreachable{60};
    static constexpr std::chrono::seconds kPauseReachable{30};
    static constexpr std::chrono::seconds kPauseUnreachable{15};
    static constexpr std::chrono::seconds kPauseWithoutOnDevice{5};

    AiConcern(Services services, Links links, QObject* parent = nullptr);
    ~AiConcern() override;

    // --- Configuration

    // Builds a new client from the settings and hands it on; publishes the status. Never
    // fails: missing settings take their defaults.
    void applyAiSettings() override;
    // The knowledge base that replaced the one in Links; applyAiSettings() gives it its client.
    void setKnowledgeBase(std::shared_ptr<pelnor::KnowledgeBase> kb) {
        links_.knowledgeBase = std::move(kb);
    }
    // Asks once per endpoint whether text may go to the chosen service, then applies the
    // settings again. Returns at once; the question runs as a task.
    void askAiConsentIfNeeded();
    QCoro::Task<> askConsentThenApplyAiSettings(AiProvider provider);

    // --- Health

    // Starts (or restarts) the health loop: a check, then a pause of 30 s while the on-device
    // model and the service are fine, 15 s while only the on-device model is, 5 s without it.
    void startHealthChecks();
    void stopHealthChecks() { healthTask_.cancel(); }
    const MainTask& healthTask() const { return healthTask_; }
    // One check of the on-device model and, when due, one probe of the service.
    QCoro::Task<> checkHealth();

    // --- Service state

    // The translation queue could not reach the service; `tag` names the area.
    void backOffApi(const QString& error, const QString& tag);
    // After every translated line: counts the client's refusals.
    void noteApiRefusals();
    // Logs a component's status message and shows it as a status line; holds the concern
    // weakly, so a message after it has gone is dropped.
    std::function<void(const QString&)> statusMessageHandler();
    // The questions engine answers with its research agent unless "qaAgent" is off, and only
    // while an API model is available.
    void applyAnsweringAgent();
    // A new session.
    void resetSession() { service_.resetSession(); }
    // Gives the questions engine the background text of the target project as it is now.
    void applyAgentContext();
    // The demo's language model counts as available, whatever was found.
    void showAvailable();
    // The next health check probes the service whatever the time since the last probe: an
    // engine just reported a failure.
    void forgetLastApiProbe() { lastApiProbe_.reset(); }

    // --- The setup sheet's host

    void markReachable(std::optional<QDateTime> lastProbe) override;
    void requestUpload() override;

    // --- Published state

    std::shared_ptr<pelnor::LlmClient> llm() const { return llm_; }
    QString uiLang() const { return uiLang_; }
    bool aiAvailable() const { return aiAvailable_; }
    bool apiAvailable() const { return apiAvailable_; }
    QString aiStatus() const { return aiStatus_; }
    QString aiUnavailableReason() const { return aiUnavailableReason_; }
    bool apiReachable() const { return apiReachable_; }
    std::optional<bool> lastFmOk() const { return lastFmOk_; }
    int authFailures() const { return authFailures_; }

    bool warnedNoKey() const { return warnedNoKey_; }
    void setWarnedNoKey(bool warned) { warnedNoKey_ = warned; }
    bool wasUsingFallback() const { return wasUsingFallback_; }
    void setWasUsingFallback(bool was) { wasUsingFallback_ = was; }

    AiServiceState& service() { return service_; }
    const AiServiceState& service() const { return service_; }

signals:
    // Any published value but the interface language changed.
    void changed();
    // The interface language was switched (L10n::lang() is the new one): the screens write
    // their texts again.
    void uiLangChanged();
    // AI became available after a run that found it unavailable: the notes and questions
    // errors of the earlier state are cleared.
    void aiBecameAvailable();

private:
    static QCoro::Task<> healthLoop(QPointer<AiConcern> self, std::shared_ptr<pelnor::Clock> clock,
                                    std::shared_ptr<CancellationToken> cancel);
    // Logs `message` and, outside demo mode, shows it as a status line.
    void report(const QString& message);
    void logInfo(const QString& message) const;
    void logWarning(const QString& message) const;
    std::chrono::seconds healthPause() const;
    QCoro::Task<> probe(AiProvider provider);

    Services services_;
    Links links_;

    std::shared_ptr<pelnor::LlmClient> llm_;
    QString uiLang_;
    bool aiAvailable_ = false;
    bool apiAvailable_ = false;
    QString aiStatus_;
    QString aiUnavailableReason_;
    bool apiReachable_ = true;
    bool warnedNoKey_ = false;
    bool wasUsingFallback_ = false;

    std::optional<bool> lastFmOk_;
    // On the monotonic time; none makes the next probe due at once.
    std::optional<std::chrono::steady_clock::time_point> lastApiProbe_;
    int authFailures_ = 0;
    MainTask healthTask_;

    AiServiceState service_;
};

} // namespace corvela
