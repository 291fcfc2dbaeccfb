#pragma once

#include "platform/desktop/MotionSetting.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>

#include <optional>

namespace corvela {

// The reduce-motion setting as the desktop portal's settings interface gives it: the
// appearance namespace's "reduced-motion" (1 asks for less motion) where the desktop offers
// it, else the desktop's own animation switch (GNOME's "enable-animations", KDE's animation
// speed factor of 0), else off. The values are read once, without waiting, when the object is
// made, and every change the portal announces applies at once. No portal on `connection`
// leaves it off. Main thread only.
class PortalMotionSetting final : public MotionSetting {
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.portal.Desktop";
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";
    static constexpr char kInterface[] = "org.freedesktop.portal.Settings";

    explicit PortalMotionSetting(QDBusConnection connection, QObject* parent = nullptr);

    bool reduceMotion() const override;

private slots:
    void settingChanged(const QString& space, const QString& key, const QDBusVariant& value);

private:
    // The settings read, in the order they decide: the desktop-neutral one first.
    enum class Source { appearance, gnome, kde, count };

    void read(Source source);
    // Takes a value the portal gave for `source`; none when it has no such setting.
    void take(Source source, const std::optional<QVariant>& value);

    QDBusConnection connection_;
    std::optional<bool> reduce_[static_cast<int>(Source::count)];
};

} // namespace corvela
