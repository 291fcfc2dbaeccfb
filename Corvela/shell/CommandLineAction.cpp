#include "shell/CommandLineAction.h"

#include "shell/ShellBus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <optional>

#include <signal.h>

namespace corvela {
namespace {

void print(std::FILE* stream, const QString& text) {
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
}

int usage() {
    print(stderr, QStringLiteral("usage: pelnor start [PROJECT] | pelnor end [--discard] | "
                                 "pelnor pause | pelnor ask QUESTION"));
    return 2;
}

bool holdsName(QDBusConnection& connection) {
    const QDBusReply<bool> held =
        connection.interface()->isServiceRegistered(QString::fromLatin1(ShellBus::kService));
    return held.isValid() && held.value();
}

// Starts this program without an action, in a session of its own so that it outlives this
// call and the terminal, and waits until it holds its name. The failure's text otherwise.
std::optional<QString> startProgram(QDBusConnection& connection) {
    QProcess program;
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setStandardInputFile(QProcess::nullDevice());
    // The program keeps its own log file; the terminal gets the action's answer only.
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.setUnixProcessParameters(QProcess::UnixProcessFlag::CreateNewSession);
    qint64 pid = 0;
    if (!program.startDetached(&pid)) {
        return QStringLiteral("Corvela could not be started: ") + program.errorString();
    }
    QDeadlineTimer deadline(CommandLineAction::kStartTimeoutMs);
    while (!holdsName(connection)) {
        // Not this program's child: gone means it ended.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            return QStringLiteral("Corvela ended while starting (its log is in "
                                  "~/.local/state/Pelnor/logs).");
        }
        if (deadline.hasExpired()) {
            return QStringLiteral("Corvela did not start within %1 s.")
                .arg(CommandLineAction::kStartTimeoutMs / 1000);
        }
        QThread::msleep(100);
    }
    return std::nullopt;
}

} // namespace

bool CommandLineAction::isAction(const QStringList& arguments) {
    return arguments.size() > 1 && (arguments[1] == u"start" || arguments[1] == u"end" ||
                                    arguments[1] == u"pause" || arguments[1] == u"ask");
}

int CommandLineAction::run(const QStringList& arguments, QDBusConnection connection) {
    const QString action = arguments.value(1);
    const QStringList rest = arguments.mid(2);
    QString method;
    QVariantList values;
    int timeoutMs = kCallTimeoutMs;
    if (action == u"start" && rest.size() <= 1) {
        method = QStringLiteral("StartSession");
        values << rest.value(0);
    } else if (action == u"end" && (rest.isEmpty() || rest == QStringList{"--discard"})) {
        method = QStringLiteral("EndSession");
        values << rest.isEmpty();
    } else if (action == u"pause" && rest.isEmpty()) {
        method = QStringLiteral("PauseResume");
    } else if (action == u"ask" && !rest.join(u' ').trimmed().isEmpty()) {
        // The words of an unquoted question make one question.
        method = QStringLiteral("Ask");
        values << rest.join(u' ');
        timeoutMs = kAskTimeoutMs;
    } else {
        return usage();
    }
    if (!connection.isConnected()) {
        print(stderr, QStringLiteral("No session bus: ") + connection.lastError().message());
        return 1;
    }
    // Where the bus cannot start the program (no service file), this starts it.
    if (!holdsName(connection)) {
        const QDBusReply<QStringList> activatable =
            connection.interface()->activatableServiceNames();
        if (!activatable.isValid() ||
            !activatable.value().contains(QString::fromLatin1(ShellBus::kService))) {
            if (const std::optional<QString> failure = startProgram(connection)) {
                print(stderr, *failure);
                return 1;
            }
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(ShellBus::kService), QString::fromLatin1(ShellBus::kPath),
        QString::fromLatin1(ShellBus::kInterface), method);
    call.setArguments(values);
    // The bus starts the program from its service file when no copy runs; the call waits
    // for it to be ready, and is made again while the program says it is still starting.
    call.setAutoStartService(true);
    const QString notReady = ShellBus::errorName(IntentFailure::notReady);
    const QDeadlineTimer starting(kStartTimeoutMs);
    QDBusMessage answer = connection.call(call, QDBus::Block, kStartTimeoutMs + timeoutMs);
    while (answer.type() == QDBusMessage::ErrorMessage && answer.errorName() == notReady &&
           !starting.hasExpired()) {
        QThread::msleep(500);
        answer = connection.call(call, QDBus::Block, kStartTimeoutMs + timeoutMs);
    }
    if (answer.type() == QDBusMessage::ErrorMessage) {
        if (answer.errorName().startsWith(QString::fromLatin1(ShellBus::kErrorPrefix))) {
            print(stderr, answer.errorMessage());
        } else if (answer.errorName().startsWith(u"org.freedesktop.DBus.Error.Spawn.")) {
            // The bus tried its service file and the program did not come up.
            print(stderr, QStringLiteral("Corvela could not be started: ") + answer.errorMessage());
        } else {
            print(stderr, QStringLiteral("Corvela is not running. Start it first (pelnor)."));
        }
        return 1;
    }
    print(stdout, answer.arguments().value(0).toString());
    return 0;
}

} // namespace corvela
