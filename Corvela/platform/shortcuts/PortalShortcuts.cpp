#include "platform/shortcuts/PortalShortcuts.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

namespace corvela {
namespace {

constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";

void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    (void)registered;
}

QString token() {
    return QStringLiteral("pelnor_") + QUuid::createUuid().toString(QUuid::Id128);
}

QList<PortalShortcut> shortcutsOf(const QVariant& value) {
    QList<PortalShortcut> shortcuts;
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> shortcuts;
    }
    return shortcuts;
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

PortalShortcuts::PortalShortcuts(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)) {
    registerTypes();
}

PortalShortcuts::~PortalShortcuts() {
    unbind();
}

bool PortalShortcuts::offered(QDBusConnection connection) {
    if (!connection.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("version");
    // Asked once at start-up; a portal that is slow to start gets a few seconds.
    const QDBusReply<QDBusVariant> version = connection.call(get, QDBus::Block, 5000);
    return version.isValid() && version.value().variant().toUInt() >= 1;
}

QString PortalShortcuts::trigger(char letter) {
    return QStringLiteral("CTRL+ALT+LOGO+") + QChar::fromLatin1(letter);
}

void PortalShortcuts::bind(const std::vector<Key>& keys, Pressed pressed, Done done) {
    unbind();
    keys_ = keys;
    pressed_ = std::move(pressed);
    done_ = std::move(done);
    // Presses of our session only; listened to before the keys exist, so none is missed.
    listening_ =
        connection_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                            QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                            SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    const QString sessionToken = token();
    request(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("session_handle_token"), sessionToken}}}, token(),
            SLOT(sessionCreated(uint, QVariantMap)));
}

void PortalShortcuts::request(const QString& method, QList<QVariant> arguments,
                              const QString& handle, const char* slot) {
    // The request's path is known before the call, so its answer cannot be missed.
    QString sender = connection_.baseService().mid(1);
    sender.replace(u'.', u'_');
    requestPath_ =
        QString::fromLatin1(kPath) + QStringLiteral("/request/") + sender + u'/' + handle;
    connection_.connect(QString::fromLatin1(kService), requestPath_,
                        QString::fromLatin1(kRequestInterface), QStringLiteral("Response"), this,
                        slot);
    // The options are the last argument; they carry the request's token.
    QVariantMap options = arguments.back().toMap();
    options.insert(QStringLiteral("handle_token"), handle);
    arguments.back() = options;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    QPointer<PortalShortcuts> self = this;
    const QString path = requestPath_;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [self, path, slot, method](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                if (!self || self->requestPath_ != path) {
                    return;
                }
                const QDBusPendingReply<QDBusObjectPath> reply = *finished;
                if (reply.isError()) {
                    self->fail(method + QStringLiteral(" failed: ") + reply.error().message());
                    return;
                }
                // An older portal answers on a path of its own making.
                const QString answered = reply.value().path();
                if (answered != path) {
                    self->connection_.disconnect(QString::fromLatin1(kService), path,
                                                 QString::fromLatin1(kRequestInterface),
                                                 QStringLiteral("Response"), self, slot);
                    self->requestPath_ = answered;
                    self->connection_.connect(QString::fromLatin1(kService), answered,
                                              QString::fromLatin1(kRequestInterface),
                                              QStringLiteral("Response"), self, slot);
                }
            });
}

void PortalShortcuts::sessionCreated(uint response, const QVariantMap& results) {
    connection_.disconnect(QString::fromLatin1(kService), requestPath_,
                           QString::fromLatin1(kRequestInterface), QStringLiteral("Response"), this,
                           SLOT(sessionCreated(uint, QVariantMap)));
    requestPath_.clear();
    // A string by the portal's documents; some portals send an object path.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                   ? handle.value<QDBusObjectPath>().path()
                   : handle.toString();
    if (response != 0 || session_.isEmpty()) {
        fail(QStringLiteral("the desktop portal gave no session (response %1)").arg(response));
        return;
    }
    QList<PortalShortcut> shortcuts;
    for (const Key& key : keys_) {
        shortcuts.push_back({key.id,
                             {{QStringLiteral("description"), key.description},
                              {QStringLiteral("preferred_trigger"), trigger(key.letter)}}});
    }
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts),
             QString(), QVariantMap()},
            token(), SLOT(shortcutsBound(uint, QVariantMap)));
}

void PortalShortcuts::shortcutsBound(uint response, const QVariantMap& results) {
    connection_.disconnect(QString::fromLatin1(kService), requestPath_,
                           QString::fromLatin1(kRequestInterface), QStringLiteral("Response"), this,
                           SLOT(shortcutsBound(uint, QVariantMap)));
    requestPath_.clear();
    if (response != 0) {
        fail(
            QStringLiteral("the desktop portal refused the shortcuts (response %1)").arg(response));
        return;
    }
    QStringList given;
    for (const PortalShortcut& shortcut : shortcutsOf(results.value(QStringLiteral("shortcuts")))) {
        given << shortcut.id;
    }
    Bound answer;
    for (const Key& key : keys_) {
        if (given.contains(key.id)) {
            answer.ids << key.id;
        } else {
            answer.leftOut << keyName(key.letter);
        }
    }
    if (Done done = std::exchange(done_, nullptr)) {
        done(answer);
    }
}

void PortalShortcuts::activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                const QVariantMap&) {
    if (session_.isEmpty() || session.path() != session_ || !pressed_) {
        return;
    }
    // After the signal: the action may bind or unbind keys.
    QPointer<PortalShortcuts> self = this;
    QMetaObject::invokeMethod(
        this,
        [self, id] {
            if (self && self->pressed_) {
                self->pressed_(id);
            }
        },
        Qt::QueuedConnection);
}

void PortalShortcuts::fail(const QString& why) {
    Done done = std::exchange(done_, nullptr);
    unbind();
    if (done) {
        done({.failure = why});
    }
}

void PortalShortcuts::stopListening() {
    if (listening_) {
        connection_.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                               QString::fromLatin1(kInterface), QStringLiteral("Activated"), this,
                               SLOT(activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        listening_ = false;
    }
}

void PortalShortcuts::unbind() {
    stopListening();
    if (!requestPath_.isEmpty()) {
        // The answer of a request still asked is not wanted any more.
        for (const char* slot :
             {SLOT(sessionCreated(uint, QVariantMap)), SLOT(shortcutsBound(uint, QVariantMap))}) {
            connection_.disconnect(QString::fromLatin1(kService), requestPath_,
                                   QString::fromLatin1(kRequestInterface),
                                   QStringLiteral("Response"), this, slot);
        }
        requestPath_.clear();
    }
    if (!session_.isEmpty()) {
        connection_.send(QDBusMessage::createMethodCall(
            QString::fromLatin1(kService), session_,
            QStringLiteral("org.freedesktop.portal.Session"), QStringLiteral("Close")));
        session_.clear();
    }
    keys_.clear();
    pressed_ = nullptr;
    done_ = nullptr;
}

} // namespace corvela
