#pragma once

#include "languages/Wording.h"
#include "runtime/Clock.h"
#include "settings/AiProvider.h"
#include "settings/ApiClient.h"
#include "settings/ConsentAlert.h"
#include "settings/SecretStore.h"
#include "settings/Settings.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvela {

// The state and flows of the AI setup sheet: the user picks an HTTP service, types its key
// and maybe an endpoint and model, lists the endpoint's models (Fetch), and presses one
// button that asks for consent, checks the endpoint and the key, and on success stores the
// provider's settings, its key and its verification signature and switches the application
// to it. A key verified before is switched to without any request.
//
// A key that the credential store does not keep ends the flow with an error: nothing is
// stored as verified and the application is not switched to a service it has no key for.
//
// Main thread only; the flows are coroutines that keep running when the sheet closes.
class AiSetupSheet : public QObject {
    Q_OBJECT
public:
    enum class Step : quint8 { Idle = 0, Listing = 1, Pinging = 2, Saving = 3, Done = 4 };
    Q_ENUM(Step)

    // What the sheet asks of the session controller.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void applyAiSettings() = 0;
        // After a save: the service counts as reachable, with no failed probes, and the last
        // health probe as done at `lastProbe`; none (after switching to a key verified
        // before) makes the next probe due at once.
        virtual void markReachable(std::optional<QDateTime> lastProbe) = 0;
        // Asks the settings sync for an upload.
        virtual void requestUpload() = 0;
    };

    static constexpr std::chrono::milliseconds kDismissDelay{1200};

    AiSetupSheet(Settings& settings, SecretStore& secrets, ApiClient& client, ConsentAlert& alert,
                 Host& host, std::shared_ptr<pelnor::Clock> clock, QObject* parent = nullptr);

    // The fields as the user edits them; setting providerId loads that provider.
    QString providerId() const { return providerId_; }
    void setProviderId(const QString& id);
    QString apiKey;
    QString baseUrl;
    QString model;

    QStringList models() const { return models_; }
    bool fetching() const { return fetching_; }
    Step step() const { return step_; }
    // The last failure, worded when shown.
    std::optional<Wording> error() const { return error_; }

    // The chosen entry, and the endpoint the flows use (the typed one, else its default).
    AiProvider provider() const;
    QString endpoint() const;

    bool isVerified() const;
    bool isStepDone(int n) const;

    // Fills the fields for the chosen provider; runs when the sheet is shown.
    void load();
    // Lists the endpoint's models into the model menu.
    QCoro::Task<> fetch();
    // Consent, checks, save and switch; dismisses the sheet 1.2 s after success.
    QCoro::Task<> testAndSave();

signals:
    void stateChanged();
    void dismiss();

private:
    void setStep(Step step);
    // `message` is a bilingual literal or the server's own text.
    void fail(const QString& message);

    Settings& settings_;
    SecretStore& secrets_;
    ApiClient& client_;
    ConsentAlert& alert_;
    Host& host_;
    std::shared_ptr<pelnor::Clock> clock_;
    QString providerId_;
    QStringList models_;
    bool fetching_ = false;
    Step step_ = Step::Idle;
    std::optional<Wording> error_;
};

} // namespace corvela
