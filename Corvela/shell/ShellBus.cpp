/*
 * Puts the shortcut actions on D-Bus and settles which copy of the program is the running one.
 * claim() asks for the well-known name, and a copy that is refused it can use handOver() to pass
 * its files to the holder's Activate(). The session slots and Ask() answer later: replyLater()
 * keeps the call open, and sendWhenAnswered() sends the reply or the error once the action's
 * coroutine finishes.
 */
#include "shell/ShellBus.h"

#include "session/Engine.h"
#include "settings/AppLog.h"
#include "shell/AppDelegate.h"
#include "shell/ShortcutIntents.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <tuple>

namespace corvela {
namespace {

// The parameters are taken by value, so they live in the coroutine's frame and stay valid after
// the slot has returned.
QCoro::Task<> sendWhenAnswered(QDBusConnection connection, QDBusMessage call,
                               QCoro::Task<std::expected<QString, IntentError>> answer) {
    const auto result = co_await std::move(answer);
    if (result) {
        connection.send(call.createReply(*result));
    } else {
        connection.send(call.createErrorReply(ShellBus::errorName(result.error().failure),
                                              result.error().text));
    }
}

} // namespace

ShellBus::ShellBus(QDBusConnection connection, AppDelegate& delegate, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), delegate_(delegate) {
    registered_ =
        connection_.isConnected() && connection_.registerObject(QString::fromLatin1(kPath), this,
                                                                QDBusConnection::ExportAllSlots);
}

ShellBus::~ShellBus() {
    // The name is given up before the object, so that the name is not left held with nothing
    // behind it.
    if (claimed_) {
        connection_.unregisterService(QString::fromLatin1(kService));
    }
    if (registered_) {
        connection_.unregisterObject(QString::fromLatin1(kPath));
    }
}

bool ShellBus::claim() {
    if (!connection_.isConnected()) {
        appLog(QStringLiteral("W"),
               QStringLiteral("[app] no session bus: another copy cannot be found (") +
                   connection_.lastError().message() + QStringLiteral(")"));
        // claimed_ stays false here, so the destructor has no name to release.
        return true;
    }
    QDBusConnectionInterface* bus = connection_.interface();
    // Without queueing, a taken name is reported at once instead of being granted later when its
    // holder quits.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        QString::fromLatin1(kService), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    claimed_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return claimed_;
}

std::optional<qint64> ShellBus::handOver(QDBusConnection connection, const QStringList& files) {
    const QString service = QString::fromLatin1(kService);
    const QDBusReply<uint> pid = connection.interface()->servicePid(service);
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    call << files;
    const QDBusMessage answer = connection.call(call);
    if (answer.type() == QDBusMessage::ErrorMessage || !pid.isValid()) {
        return std::nullopt;
    }
    return static_cast<qint64>(pid.value());
}

QString ShellBus::errorName(IntentFailure failure) {
    // The order must follow IntentFailure, whose value is the index: noSession is 1 and gives
    // "NoSession". A new enumerator needs its name at the same place.
    static constexpr const char* kNames[] = {"NotReady",    "NoSession",  "SessionRunning",
                                             "StartFailed", "BadProject", "KeptForRecovery",
                                             "SaveFailed"};
    return QString::fromLatin1(kErrorPrefix) +
           QString::fromLatin1(kNames[static_cast<int>(failure)]);
}

void ShellBus::Activate(const QStringList& files) {
    delegate_.reopen();
    if (!files.isEmpty()) {
        delegate_.openFiles(files);
    }
}

void ShellBus::replyLater(QCoro::Task<std::expected<QString, IntentError>> answer) {
    // Keeps Qt from replying with the slot's return value, so the empty strings returned by the
    // slots below are not sent. connection() and message() describe the call only while the slot
    // runs, so they are read here and handed to the coroutine.
    setDelayedReply(true);
    // The coroutine owns what it needs and lives on until the answer is sent.
    std::ignore = sendWhenAnswered(connection(), message(), std::move(answer));
}

QString ShellBus::StartSession(const QString& project) {
    replyLater(ShortcutIntents::startSession(project));
    return {};
}

QString ShellBus::EndSession(bool save) {
    replyLater(ShortcutIntents::endSession(save));
    return {};
}

QString ShellBus::PauseResume() {
    replyLater(ShortcutIntents::pauseResume());
    return {};
}

QString ShellBus::Ask(const QString& question) {
    replyLater(ShortcutIntents::ask(question));
    return {};
}

} // namespace corvela
