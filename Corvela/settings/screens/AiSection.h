#pragma once

#include "async/MainTask.h"
#include "languages/Wording.h"
#include "settings/AiProvider.h"
#include "settings/screens/ProviderRows.h"
#include "settings/screens/SettingsSection.h"

#include <QStringList>

namespace corvela {

// The settings window's AI section: the provider, and for an HTTP service its endpoint, key
// and model with the model list the endpoint reports; the key test, which lists the models,
// sends one request and only then stores the key (in the secret store alone) with its
// verification signature; the consent to send text to the endpoint's host and its
// withdrawal; the on-device model as fallback and its state; and the controller's AI status.
//
// Each provider keeps its own endpoint, model, model list, key, verification and consent:
// picking another provider loads its values. Endpoint and model edits are stored at every
// keystroke and applied at once; every change of the AI configuration ends in the
// controller's applyAiSettings. The fetch and the test keep running when the window closes.
// Main thread only.
class AiSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::ProviderRows* providers READ providers CONSTANT)
    Q_PROPERTY(QString providerId READ providerId WRITE setProviderId NOTIFY stateChanged)
    // The on-device model is chosen: no endpoint, key or model.
    Q_PROPERTY(bool onDevice READ onDevice NOTIFY stateChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl WRITE setBaseUrl NOTIFY stateChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY stateChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY stateChanged)
    Q_PROPERTY(bool showsKey READ showsKey NOTIFY stateChanged)
    Q_PROPERTY(QString keyTitle READ keyTitle NOTIFY stateChanged)
    Q_PROPERTY(QString endpointPlaceholder READ endpointPlaceholder NOTIFY stateChanged)
    Q_PROPERTY(QString modelPlaceholder READ modelPlaceholder NOTIFY stateChanged)
    // The model menu: the list the endpoint reported, else the catalog's names.
    Q_PROPERTY(QStringList models READ models NOTIFY stateChanged)
    Q_PROPERTY(bool fetching READ fetching NOTIFY stateChanged)
    Q_PROPERTY(QString modelCaption READ modelCaption NOTIFY stateChanged)
    // The caption asks to fetch the list (shown as a warning).
    Q_PROPERTY(bool modelCaptionWarns READ modelCaptionWarns NOTIFY stateChanged)
    Q_PROPERTY(QString note READ note NOTIFY stateChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    // "ok" (green), "warning" (orange), "error" (red) or "" (secondary).
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY stateChanged)
    Q_PROPERTY(bool consentShown READ consentShown NOTIFY stateChanged)
    Q_PROPERTY(QString consentText READ consentText NOTIFY stateChanged)
    Q_PROPERTY(bool fallbackShown READ fallbackShown NOTIFY stateChanged)
    Q_PROPERTY(bool fmFallback READ fmFallback WRITE setFmFallback NOTIFY stateChanged)
    Q_PROPERTY(bool onDeviceShown READ onDeviceShown NOTIFY stateChanged)
    Q_PROPERTY(bool onDeviceOk READ onDeviceOk NOTIFY stateChanged)
    Q_PROPERTY(QString onDeviceText READ onDeviceText NOTIFY stateChanged)
    Q_PROPERTY(QString nowText READ nowText NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString providerLabel READ providerLabel NOTIFY textsChanged)
    Q_PROPERTY(QString endpointLabel READ endpointLabel NOTIFY textsChanged)
    Q_PROPERTY(QString modelLabel READ modelLabel NOTIFY textsChanged)
    Q_PROPERTY(QString expandText READ expandText NOTIFY textsChanged)
    Q_PROPERTY(QString fetchTitle READ fetchTitle NOTIFY textsChanged)
    Q_PROPERTY(QString fetchHelp READ fetchHelp NOTIFY textsChanged)
    Q_PROPERTY(QString testTitle READ testTitle NOTIFY textsChanged)
    Q_PROPERTY(QString withdrawTitle READ withdrawTitle NOTIFY textsChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY textsChanged)
    Q_PROPERTY(QString fallbackLabel READ fallbackLabel NOTIFY textsChanged)
    Q_PROPERTY(QString recheckHelp READ recheckHelp NOTIFY textsChanged)

public:
    // The outcome of the last fetch or test.
    enum class Status { Idle, Checking, Valid, Invalid };

    explicit AiSection(QObject* parent = nullptr);
    ~AiSection() override;

    ProviderRows* providers() { return &providers_; }
    QString providerId() const { return providerId_; }
    void setProviderId(const QString& id);
    bool onDevice() const;
    QString baseUrl() const { return baseUrl_; }
    void setBaseUrl(const QString& url);
    QString apiKey() const { return apiKey_; }
    void setApiKey(const QString& key);
    QString model() const { return model_; }
    void setModel(const QString& model);
    bool showsKey() const;
    QString keyTitle() const;
    QString endpointPlaceholder() const;
    QString modelPlaceholder() const;
    QStringList models() const;
    bool fetching() const { return fetching_; }
    QString modelCaption() const;
    bool modelCaptionWarns() const;
    QString note() const;
    bool testing() const { return status_ == Status::Checking; }
    Status status() const { return status_; }
    QString statusText() const;
    QString statusTone() const;
    bool consentShown() const;
    QString consentText() const;
    bool fallbackShown() const;
    bool fmFallback() const { return fmFallback_; }
    void setFmFallback(bool on);
    bool onDeviceShown() const { return deviceEligible_; }
    bool onDeviceOk() const { return fmOk_; }
    QString onDeviceText() const;
    QString nowText() const;

    QString title() const;
    QString providerLabel() const;
    // The endpoint field's name, the one the setup sheet gives it too.
    QString endpointLabel() const;
    QString modelLabel() const;
    QString expandText() const;
    QString fetchTitle() const;
    QString fetchHelp() const;
    QString testTitle() const;
    QString withdrawTitle() const;
    QString explanation() const;
    QString fallbackLabel() const;
    QString recheckHelp() const;

    // The section came into view: a provider the user may pick, and its values.
    Q_INVOKABLE void ensureOfferedProvider();
    // A model menu item.
    Q_INVOKABLE void chooseModel(const QString& name);
    // The endpoint's models into the menu; stores neither the key nor a verification.
    Q_INVOKABLE void fetchModels();
    // Consent, model list, one test request; on success the key, the list and the
    // signature are stored. Test, and Return in the endpoint, key and model fields.
    Q_INVOKABLE void startKeyTest();
    // Sending text to the endpoint's host is refused from now on.
    Q_INVOKABLE void withdrawConsent();
    // Reads the on-device model's state again.
    Q_INVOKABLE void recheckOnDeviceModel();

    // The running fetch and test; for a test to wait on.
    const MainTask& fetchTask() const { return fetch_; }
    const MainTask& testTask() const { return test_; }

signals:
    void stateChanged();

protected:
    void attached() override;
    void settingChanged(const QString& key) override;
    void retranslate() override;

private:
    AiProvider provider() const { return AiProvider::find(providerId_); }
    // The endpoint the fetch, the test and the consent use: the typed one, else the default.
    QString formEndpoint() const;
    void loadProviderFields();
    void saveEndpoint();
    void saveModel();
    void saveProviderValue(const QString& key, const QString& value,
                           const QString& providerDefault);
    void resetAiHealthAndApply();
    // `text`, a bilingual literal or the server's own message, is worded when shown.
    void setStatus(Status status, QString text = {});
    // What a fetch or a test works with; it outlives the section.
    struct Parts;
    Parts parts() const;
    static QCoro::Task<> runFetch(Parts parts, QPointer<AiSection> self, AiProvider p,
                                  QString endpoint, QString key);
    static QCoro::Task<> runTest(Parts parts, QPointer<AiSection> self, AiProvider p,
                                 QString endpoint, QString key, QString model);

    ProviderRows providers_;
    QString providerId_;
    QString baseUrl_;
    QString apiKey_;
    QString model_;
    QString loadedProvider_;
    bool fetching_ = false;
    Status status_ = Status::Idle;
    Wording invalidText_;
    int validModels_ = 0;
    bool modelFound_ = true;
    bool fmFallback_ = true;
    bool deviceEligible_ = false;
    bool fmOk_ = false;
    QString fmReason_;
    MainTask fetch_;
    MainTask test_;
};

} // namespace corvela
