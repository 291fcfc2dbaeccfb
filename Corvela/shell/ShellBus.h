#pragma once

#include "platform/desktop/AppIdentity.h"
#include "shell/IntentError.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>

namespace corvela {

class AppDelegate;

// The running copy on the user's session bus: its well-known name keeps one copy per user,
// and its methods are the shortcut actions that desktop shortcuts and `pelnor start|end|
// pause|ask` call. A failed action answers the D-Bus error kErrorPrefix + the failure's name
// with the failure's English text; a success answers the text shown to the user. Main
// thread only.
class ShellBus : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pelnor.Corvela")

public:
    // The application id, as the bus name, the object path and the interface.
    static constexpr char kService[] = "org.pelnor.Corvela";
    static constexpr char kPath[] = "/org/pelnor/Corvela";
    static constexpr char kInterface[] = "org.pelnor.Corvela";
    static constexpr char kErrorPrefix[] = "org.pelnor.Corvela.Error.";
    static_assert(AppIdentity::isAppId(kService) && AppIdentity::isAppId(kInterface));

    // Serves `delegate`'s actions on `connection` under kPath (no name yet).
    ShellBus(QDBusConnection connection, AppDelegate& delegate, QObject* parent = nullptr);
    ~ShellBus() override;

    // Takes the well-known name; false when another copy holds it (or the bus is missing,
    // which logs and lets this copy run on its own).
    bool claim();

    // The copy that holds the name: activates it and hands it `files`. Its process id, or
    // none when no copy answered.
    static std::optional<qint64> handOver(QDBusConnection connection, const QStringList& files);

    // The D-Bus error name of a failure ("…Error.NoSession").
    static QString errorName(IntentFailure failure);

public slots:
    // Brings the running copy forward with the files a second launch was opened with.
    void Activate(const QStringList& files);
    QString StartSession(const QString& project);
    QString EndSession(bool save);
    QString PauseResume();
    // The knowledge base's answer to `question`; a session need not run.
    QString Ask(const QString& question);

private:
    void replyLater(QCoro::Task<std::expected<QString, IntentError>> answer);

    QDBusConnection connection_;
    AppDelegate& delegate_;
    bool registered_ = false;
    bool claimed_ = false;
};

} // namespace corvela
