#pragma once

#include "async/MainTask.h"
#include "settings/screens/SettingsSection.h"

#include <QPointer>

namespace corvela {

class Teams;

// The settings window's Teams section: whether the program is connected to Microsoft Teams
// and as whom, the sign-in, the disconnect and the setup wizard, opened at its first step or
// at the step of the two IDs. It shows the controller's one Teams connection as that
// connection publishes it; the wizard's step to open at is the section's only state. Main
// thread only.
class TeamsSection : public SettingsSection {
    Q_OBJECT
    QML_ELEMENT
    // "setup" (no app registration), "signedOut" or "connected".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(QString actionText READ actionText NOTIFY stateChanged)
    // The wizard's step to show (0 intro to 4 sign-in); -1 while the wizard is closed.
    Q_PROPERTY(int setupStep READ setupStep NOTIFY setupStepChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString setupTitle READ setupTitle NOTIFY textsChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY textsChanged)

public:
    explicit TeamsSection(QObject* parent = nullptr);
    ~TeamsSection() override;

    QString state() const;
    bool busy() const;
    QString lastError() const;
    QString statusText() const;
    QString actionText() const;
    int setupStep() const { return setupStep_; }
    QString title() const;
    QString setupTitle() const;
    QString footer() const;

    // The status row's button: the wizard from its start, the sign-in, or the disconnect,
    // by the state.
    Q_INVOKABLE void act();
    // "Connection setup…": the wizard at the step of the two IDs.
    Q_INVOKABLE void openConnectionSetup();
    // The wizard was closed.
    Q_INVOKABLE void setupClosed();

    // The sign-in started here; for a test to wait on.
    const MainTask& signInTask() const { return signIn_; }

signals:
    void stateChanged();
    void setupStepChanged();

protected:
    void attached() override;
    void retranslate() override;

private:
    void openSetup(int step);

    QPointer<Teams> teams_;
    int setupStep_ = -1;
    MainTask signIn_;
};

} // namespace corvela
