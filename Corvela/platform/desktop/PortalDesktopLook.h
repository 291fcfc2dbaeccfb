#pragma once

#include "platform/desktop/DesktopLook.h"

#include <QDBusConnection>
#include <QObject>

class QDBusVariant;

namespace corvela {

// The desktop's look from the settings portal's "org.freedesktop.appearance" namespace:
// "color-scheme" (1 prefers dark, 2 prefers light, 0 says nothing) and "accent-color" (red,
// green and blue from 0 to 1; a value outside that range says nothing). Both are asked for
// without waiting when it is made; until the answers come, and where there is no portal,
// nothing is said. Later changes arrive through the portal's SettingChanged signal. Main
// thread.
class PortalDesktopLook final : public QObject, public DesktopLook {
    Q_OBJECT

public:
    explicit PortalDesktopLook(QDBusConnection bus, QObject* parent = nullptr);

    DesktopLookState read() override;
    void onChanged(std::function<void()> changed) override;

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void ask(const QString& key);
    // Takes a setting's value; whether it changed what the desktop says.
    bool take(const QString& key, const QVariant& value);

    QDBusConnection bus_;
    DesktopLookState state_;
    std::function<void()> changed_;
};

} // namespace corvela
