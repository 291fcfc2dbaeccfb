#pragma once

#include "async/MainTask.h"
#include "settings/AiSetupSheet.h"
#include "settings/screens/ProviderRows.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;

// The AI setup sheet as the user meets it: the offered services to pick from, the key,
// endpoint and model fields, the model list to fetch, the three steps of Test & save with
// their error and status, and the one action button. It drives an AiSetupSheet on the
// controller's settings, secret store, model client and consent alert, the controller's AI
// part as its host. The sheet's flows outlive the view model (they keep running when the
// sheet closes); the sheet asks to be dismissed 1.2 s after a save. Main thread only.
class AiSetupView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    Q_PROPERTY(corvela::ProviderRows* providers READ providers CONSTANT)
    Q_PROPERTY(QString providerId READ providerId WRITE setProviderId NOTIFY stateChanged)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY stateChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl WRITE setBaseUrl NOTIFY stateChanged)
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY stateChanged)
    Q_PROPERTY(QStringList models READ models NOTIFY stateChanged)
    Q_PROPERTY(bool fetching READ fetching NOTIFY stateChanged)
    Q_PROPERTY(bool canFetch READ canFetch NOTIFY stateChanged)
    // The key field shows for a provider that needs a key and for a local server.
    Q_PROPERTY(bool showsKey READ showsKey NOTIFY stateChanged)
    Q_PROPERTY(QString keyTitle READ keyTitle NOTIFY textsChanged)
    Q_PROPERTY(QString endpointPlaceholder READ endpointPlaceholder NOTIFY stateChanged)
    Q_PROPERTY(QString modelPlaceholder READ modelPlaceholder NOTIFY stateChanged)
    Q_PROPERTY(QString note READ note NOTIFY textsChanged)
    // 0 idle, 1 listing, 2 pinging, 3 saving, 4 done.
    Q_PROPERTY(int step READ step NOTIFY stateChanged)
    Q_PROPERTY(QList<bool> stepsDone READ stepsDone NOTIFY stateChanged)
    // A flow runs: the action button waits.
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    // The failed flow's error in the interface language; empty for none.
    Q_PROPERTY(QString error READ error NOTIFY textsChanged)
    // "connected", "verified" or "" (none), and its text.
    Q_PROPERTY(QString statusKind READ statusKind NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY textsChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY textsChanged)

public:
    explicit AiSetupView(QObject* parent = nullptr);
    ~AiSetupView() override;

    Engine* engine() const;
    // Once: the controller whose AI service the sheet sets up. Loads the chosen provider.
    void setEngine(Engine* engine);

    ProviderRows* providers() { return &providers_; }
    QString providerId() const;
    void setProviderId(const QString& id);
    QString apiKey() const;
    void setApiKey(const QString& key);
    QString baseUrl() const;
    void setBaseUrl(const QString& url);
    QString model() const;
    void setModel(const QString& model);
    QStringList models() const;
    bool fetching() const;
    bool canFetch() const;
    bool showsKey() const;
    QString keyTitle() const;
    QString endpointPlaceholder() const;
    QString modelPlaceholder() const;
    QString note() const;
    int step() const;
    QList<bool> stepsDone() const;
    bool busy() const;
    QString error() const;
    QString statusKind() const;
    QString status() const;
    QString actionText() const;

    // The sheet is shown: the fields of the chosen provider.
    Q_INVOKABLE void load();
    // Fetch: the endpoint's models into the model menu.
    Q_INVOKABLE void fetch();
    // The action button: consent, checks, save and switch.
    Q_INVOKABLE void testAndSave();

    // Whether a key counts as typed: blanks and tabs do not, a newline does.
    static bool keyIsBlank(const QString& key);
    static QString keyTitleOf(const AiProvider& provider);
    static QString modelPlaceholderOf(const AiProvider& provider);
    // "connected" once saved; "verified" at rest for a key verified before; else "".
    static QString statusKindOf(AiSetupSheet::Step step, bool hasError, bool verified);
    static QString actionTextOf(AiSetupSheet::Step step, bool verified);

signals:
    void engineChanged();
    void stateChanged();
    // The interface language switched, or the provider changed.
    void textsChanged();
    // The sheet closes by itself after a save.
    void dismissed();

private:
    static QCoro::Task<> runFetch(std::shared_ptr<AiSetupSheet> sheet);
    static QCoro::Task<> runSave(std::shared_ptr<AiSetupSheet> sheet);
    bool ready() const { return sheet_ != nullptr; }

    QPointer<Engine> engine_;
    std::shared_ptr<AiSetupSheet> sheet_;
    ProviderRows providers_;
    MainTask fetch_;
    MainTask save_;
};

} // namespace corvela
