#include "shell/CommandLineAction.h"

#include "shell/ShellBus.h"

#include <QDBusMessage>

#include <cstdio>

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
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(ShellBus::kService), QString::fromLatin1(ShellBus::kPath),
        QString::fromLatin1(ShellBus::kInterface), method);
    call.setArguments(values);
    // The bus starts the program from its service file when no copy runs; the call waits
    // for it to be ready.
    call.setAutoStartService(true);
    const QDBusMessage answer = connection.call(call, QDBus::Block, timeoutMs);
    if (answer.type() == QDBusMessage::ErrorMessage) {
        if (answer.errorName().startsWith(QString::fromLatin1(ShellBus::kErrorPrefix))) {
            print(stderr, answer.errorMessage());
        } else {
            print(stderr, QStringLiteral("Corvela is not running. Start it first (pelnor)."));
        }
        return 1;
    }
    print(stdout, answer.arguments().value(0).toString());
    return 0;
}

} // namespace corvela
