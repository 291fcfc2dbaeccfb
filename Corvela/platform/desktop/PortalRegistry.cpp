/*
 * Announces the application id to the portal and passes the outcome to a callback, keeping no
 * state of its own.
 */
#include "platform/desktop/PortalRegistry.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace corvela::PortalRegistry {

void registerApp(QDBusConnection connection, const QString& appId,
                 std::function<void(const QString& error)> answered) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Register"));
    // The second argument is the call's options, of which none are given.
    call << appId << QVariantMap();
    // The watcher has no parent: it lives until the answer comes and then deletes itself, taking
    // the stored callback with it. An empty `answered` is allowed.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         if (answered) {
                             answered(done->isError() ? done->error().message() : QString());
                         }
                     });
}

} // namespace corvela::PortalRegistry
