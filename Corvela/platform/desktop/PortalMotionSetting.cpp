/*
 * Combines three desktop settings into one reduce-motion answer. Each source has a slot in
 * `reduce_`, filled by the first reading and refreshed by the portal's change signal, both through
 * take(). reduceMotion() works the answer out from the slots on each call, and the signal goes out
 * only when that answer changes, not whenever a slot does.
 */
#include "platform/desktop/PortalMotionSetting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace corvela {
namespace {

// A setting's namespace and name in the portal. The table below is indexed by Source, so its rows,
// the cases of asksForLessMotion() and the enumerators must keep the same order.
struct Key {
    const char* space;
    const char* key;
};

// By PortalMotionSetting::Source.
constexpr Key kKeys[] = {
    {"org.freedesktop.appearance", "reduced-motion"},
    {"org.gnome.desktop.interface", "enable-animations"},
    {"org.kde.kdeglobals.KDE", "AnimationDurationFactor"},
};

// Whether `value` of the setting `index` asks for less motion. KDE's portal gives its
// configuration's values as text.
bool asksForLessMotion(int index, const QVariant& value) {
    // The sources point in different directions: "reduced-motion" asks with 1, "enable-animations"
    // with false, and the duration factor with 0, so "0" gives true and "0.5" gives false.
    switch (index) {
    case 0:
        return value.toUInt() == 1;
    case 1:
        return !value.toBool();
    default:
        return value.toDouble() == 0;
    }
}

} // namespace

PortalMotionSetting::PortalMotionSetting(QDBusConnection connection, QObject* parent)
    : MotionSetting(parent), connection_(std::move(connection)) {
    // Connected before the first reads, so that no change falls between the two.
    connection_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                        QString::fromLatin1(kInterface), QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
    for (int i = 0; i < static_cast<int>(Source::count); ++i) {
        read(static_cast<Source>(i));
    }
}

// The first slot with a value decides, even when that value is false: slots of false, true and
// none give false, and none, true and none give true.
bool PortalMotionSetting::reduceMotion() const {
    for (const std::optional<bool>& reduce : reduce_) {
        if (reduce) {
            return *reduce;
        }
    }
    return false;
}

// Returns at once; the slot stays empty until the answer reaches take().
void PortalMotionSetting::read(Source source) {
    const Key& key = kKeys[static_cast<int>(source)];
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("ReadOne"));
    call << QString::fromLatin1(key.space) << QString::fromLatin1(key.key);
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, source](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *done;
                // A setting the desktop does not have, or no portal: that source says nothing.
                take(source,
                     reply.isError() ? std::nullopt : std::optional(reply.value().variant()));
            });
}

void PortalMotionSetting::take(Source source, const std::optional<QVariant>& value) {
    // The old answer has to be taken before the slot is overwritten. A change in a slot that an
    // earlier one overrides leaves the answer as it was and emits nothing.
    const bool before = reduceMotion();
    const int index = static_cast<int>(source);
    reduce_[index] = value ? std::optional(asksForLessMotion(index, *value)) : std::nullopt;
    if (reduceMotion() != before) {
        emit reduceMotionChanged();
    }
}

// Settings that match no row of the table are ignored.
void PortalMotionSetting::settingChanged(const QString& space, const QString& key,
                                         const QDBusVariant& value) {
    for (int i = 0; i < static_cast<int>(Source::count); ++i) {
        if (space == QLatin1StringView(kKeys[i].space) && key == QLatin1StringView(kKeys[i].key)) {
            take(static_cast<Source>(i), value.variant());
        }
    }
}

} // namespace corvela
