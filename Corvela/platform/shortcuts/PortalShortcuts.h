#pragma once

#include "platform/shortcuts/GlobalShortcuts.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace corvela {

// One shortcut as the portal's methods and signals carry it: (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// The keys held by the desktop portal (org.freedesktop.portal.GlobalShortcuts on the session
// bus): a session of the portal's, the keys bound in it with their preferred triggers (the
// desktop may let the user change or refuse them), and the portal's Activated signals of
// that session as presses. Closing the session lets the keys go.
class PortalShortcuts final : public QObject, public GlobalShortcuts {
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char kInterface[] = "org.freedesktop.portal.GlobalShortcuts";

    explicit PortalShortcuts(QDBusConnection connection, QObject* parent = nullptr);
    ~PortalShortcuts() override;

    // Whether `connection`'s portal has global shortcuts (their version can be read).
    static bool offered(QDBusConnection connection);

    void bind(const std::vector<Key>& keys, Pressed pressed, Done done) override;
    void unbind() override;
    QString kind() const override { return QStringLiteral("desktop portal"); }

    // "CTRL+ALT+LOGO+s": the trigger's form in the portal's shortcut names.
    static QString trigger(char letter);

private slots:
    void sessionCreated(uint response, const QVariantMap& results);
    void shortcutsBound(uint response, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                   const QVariantMap& options);

private:
    // Calls `method` with `arguments`, whose answer arrives as the Response signal of the
    // request made with `token`, at `slot`.
    void request(const QString& method, QList<QVariant> arguments, const QString& token,
                 const char* slot);
    void stopListening();
    void fail(const QString& why);

    QDBusConnection connection_;
    std::vector<Key> keys_;
    Pressed pressed_;
    Done done_;
    QString requestPath_;
    QString session_;
    bool listening_ = false;
};

} // namespace corvela

Q_DECLARE_METATYPE(corvela::PortalShortcut)
