/*
 * Keeps a copy of the desktop's colour scheme and accent in `state_`, fed by the portal's answers
 * and by its change signal. Both ways go through take(), which parses the value and tells whether
 * the state differs, and the callback runs only if it does. read() returns the copy without
 * touching the bus, so before the answers arrive it gives an empty state.
 */
#include "platform/desktop/PortalDesktopLook.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace corvela {
namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.Settings";
constexpr char kGroup[] = "org.freedesktop.appearance";

// ReadOne gives the value in one variant; the older Read wraps it in a second.
QVariant unwrap(QVariant value) {
    // Loops until no wrapper is left, so a value wrapped once, twice or not at all comes out the
    // same.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// 1 gives true and 2 gives false; 0, unknown numbers and values that are no number give none.
std::optional<bool> schemeOf(const QVariant& value) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    if (!ok || (scheme != 1 && scheme != 2)) {
        return std::nullopt;
    }
    return scheme == 1;
}

std::optional<QColor> accentOf(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return std::nullopt;
    }
    const auto argument = value.value<QDBusArgument>();
    // The signature is checked before reading, because the extraction below expects exactly three
    // doubles in a structure.
    if (argument.currentSignature() != u"(ddd)") {
        return std::nullopt;
    }
    // Starts out of range, so a part that was not filled in fails the check below instead of
    // passing as black.
    double red = -1;
    double green = -1;
    double blue = -1;
    argument.beginStructure();
    argument >> red >> green >> blue;
    argument.endStructure();
    const auto inRange = [](double part) { return part >= 0 && part <= 1; };
    if (!inRange(red) || !inRange(green) || !inRange(blue)) {
        return std::nullopt;
    }
    return QColor::fromRgbF(float(red), float(green), float(blue));
}

} // namespace

PortalDesktopLook::PortalDesktopLook(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    // Subscribed before asking, so a change made while the answers are on their way is not missed.
    bus_.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                 QString::fromLatin1(kInterface), QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    ask(QStringLiteral("color-scheme"));
    ask(QStringLiteral("accent-color"));
}

DesktopLookState PortalDesktopLook::read() {
    return state_;
}

void PortalDesktopLook::onChanged(std::function<void()> changed) {
    changed_ = std::move(changed);
}

// Sends the request and returns. The watcher is a child of this object, so destroying the object
// also drops the pending answer.
void PortalDesktopLook::ask(const QString& key) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("ReadOne"));
    call << QString::fromLatin1(kGroup) << key;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *done;
                // No portal, or one too old for the key: the desktop says nothing of it.
                if (reply.isError()) {
                    return;
                }
                // `state_` is updated before the callback, which can therefore call read() and get
                // the new look. An answer that comes before onChanged() is stored without notice.
                if (take(key, reply.argumentAt<0>().variant()) && changed_) {
                    changed_();
                }
            });
}

void PortalDesktopLook::settingChanged(const QString& group, const QString& key,
                                       const QDBusVariant& value) {
    if (group == QLatin1String(kGroup) && take(key, value.variant()) && changed_) {
        changed_();
    }
}

// An unreadable value clears its field, which counts as a change if the field was set: going from
// scheme 1 to 0 turns `dark` from true to none and returns true. An unknown key changes nothing
// and returns false.
bool PortalDesktopLook::take(const QString& key, const QVariant& value) {
    const DesktopLookState before = state_;
    if (key == u"color-scheme") {
        state_.dark = schemeOf(unwrap(value));
    } else if (key == u"accent-color") {
        state_.accent = accentOf(unwrap(value));
    }
    return !(state_ == before);
}

} // namespace corvela
