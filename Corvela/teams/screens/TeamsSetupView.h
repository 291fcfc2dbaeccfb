#pragma once

#include "async/MainTask.h"
#include "teams/TeamsSetupSteps.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("session/Engine.h")

namespace corvela {

class Engine;
class Teams;

// The Teams setup wizard: the step shown, the two ID fields as typed with the splitting of a
// pasted block, what was last copied, and the moves between the steps. The registration and
// the sign-in are the controller's Teams connection's: the wizard saves valid IDs through it,
// starts its sign-in and shows what it publishes. Its state lives as long as one opening of
// the wizard (open() starts it afresh). Main thread only.
class TeamsSetupView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvela::Engine* engine READ engine WRITE setEngine NOTIFY engineChanged REQUIRED)
    // 0 intro, 1 register, 2 permissions, 3 ids, 4 sign-in.
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    // "Step 2 of 4"; empty on intro.
    Q_PROPERTY(QString stepHeader READ stepHeader NOTIFY stepChanged)
    Q_PROPERTY(QString clientID READ clientID NOTIFY fieldsChanged)
    Q_PROPERTY(QString tenantID READ tenantID NOTIFY fieldsChanged)
    Q_PROPERTY(bool idsValid READ idsValid NOTIFY fieldsChanged)
    Q_PROPERTY(bool showsHint READ showsHint NOTIFY fieldsChanged)
    Q_PROPERTY(bool warnsOfSwitch READ warnsOfSwitch NOTIFY stateChanged)
    Q_PROPERTY(QString shareText READ shareText NOTIFY fieldsChanged)
    // The text this wizard last put on the clipboard; empty before the first copy.
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool hasRegistration READ hasRegistration NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    // "Connected as …".
    Q_PROPERTY(QString connectedText READ connectedText NOTIFY stateChanged)
    // The redirect address to enter in the registration.
    Q_PROPERTY(QString redirectUri READ redirectUri CONSTANT)

public:
    // The App registrations list of the Microsoft Entra admin center.
    static const QString kEntraAppRegistrations;

    explicit TeamsSetupView(QObject* parent = nullptr);
    ~TeamsSetupView() override;

    Engine* engine() const;
    // Once: the controller whose Teams connection is set up.
    void setEngine(Engine* engine);

    int step() const { return static_cast<int>(step_); }
    QString stepHeader() const { return TeamsSetupSteps::stepHeader(step_); }
    QString clientID() const { return fields_.clientID; }
    QString tenantID() const { return fields_.tenantID; }
    bool idsValid() const { return TeamsSetupSteps::validIDs(fields_).has_value(); }
    bool showsHint() const { return TeamsSetupSteps::showsIdHint(fields_); }
    bool warnsOfSwitch() const;
    QString shareText() const;
    QString copied() const { return copied_; }
    bool connected() const;
    bool busy() const;
    bool hasRegistration() const;
    QString lastError() const;
    QString connectedText() const;
    static QString redirectUri();

    // Starts the wizard at `step` (0 to 4; anything else is intro), the fields from the stored
    // registration, nothing copied.
    Q_INVOKABLE void open(int step);
    // The Back button; stays on intro.
    Q_INVOKABLE void back();
    // The step's primary button before the sign-in step. On the IDs step it saves the valid
    // IDs and goes on to the sign-in; with invalid IDs it does nothing.
    Q_INVOKABLE void next();
    // "I already have the two IDs".
    Q_INVOKABLE void haveIds();
    // The user changed the text of the client field (`client`) or the tenant field.
    Q_INVOKABLE void edit(const QString& text, bool client);
    // Puts `text` on the clipboard as plain text; it is then what was copied.
    Q_INVOKABLE void copy(const QString& text);
    Q_INVOKABLE void copyShare();
    // The sign-in step's button; does nothing while a sign-in runs or without a registration.
    Q_INVOKABLE void signIn();
    // The register step's link to the admin center, in the browser.
    Q_INVOKABLE void openEntra();

    // The sign-in started here; for a test to wait on.
    const MainTask& signInTask() const { return signIn_; }

signals:
    void engineChanged();
    void stepChanged();
    void fieldsChanged();
    void copiedChanged();
    void stateChanged();

private:
    Teams* teams() const;
    void setStep(TeamsSetupSteps::Step step);
    void setFields(TeamsSetupSteps::Fields fields);

    QPointer<Engine> engine_;
    TeamsSetupSteps::Step step_ = TeamsSetupSteps::Step::intro;
    TeamsSetupSteps::Fields fields_;
    QString copied_;
    MainTask signIn_;
};

} // namespace corvela
