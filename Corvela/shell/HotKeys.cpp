/*
 * Ties a fixed table of keys to the desktop's shortcut service: install() sends the table's ids,
 * letters and localized descriptions to bind(), whose two callbacks deliver the presses and the
 * outcome. A press comes back as an id, which the same table turns into the action for onAction.
 * asking_ covers the time between the request and its outcome, installed_ the time after a
 * successful one, and uninstall() clears both.
 */
#include "shell/HotKeys.h"

#include "languages/L10n.h"
#include "settings/AppLog.h"

#include <QPointer>

namespace corvela {
namespace {

struct Key {
    HotKeyAction action;
    const char* id;
    char letter;
    const char* description;
};
constexpr Key kKeys[] = {
    {HotKeyAction::startStop, "start-stop", 's', "开始或结束会议 / Start or end a session"},
    {HotKeyAction::pauseResume, "pause-resume", 'p', "暂停或继续聆听 / Pause or resume listening"},
    {HotKeyAction::overlay, "overlay", 'o', "显示或隐藏字幕 / Show or hide the captions"},
};

} // namespace

HotKeys::HotKeys(std::unique_ptr<GlobalShortcuts> desktop, QObject* parent)
    : QObject(parent), desktop_(std::move(desktop)) {}

HotKeys::~HotKeys() {
    uninstall();
}

QString HotKeys::idOf(HotKeyAction action) {
    for (const Key& key : kKeys) {
        if (key.action == action) {
            return QString::fromLatin1(key.id);
        }
    }
    return {};
}

void HotKeys::install() {
    if (installed_ || asking_ || !desktop_) {
        return;
    }
    std::vector<GlobalShortcuts::Key> keys;
    for (const Key& key : kKeys) {
        keys.push_back({QString::fromLatin1(key.id), L10n::text(QString::fromUtf8(key.description)),
                        key.letter});
    }
    // Set before bind(), so that an outcome delivered during the call itself is not overwritten
    // afterwards.
    asking_ = true;
    appLog(QStringLiteral("I"), QStringLiteral("[hotkeys] asking the ") + desktop_->kind() +
                                    QStringLiteral(" for the keys"));
    // The callbacks may run after this object is gone, so they hold a guarded pointer instead of
    // this.
    QPointer<HotKeys> self = this;
    desktop_->bind(
        keys,
        [self](const QString& id) {
            if (!self || !self->onAction) {
                return;
            }
            for (const Key& key : kKeys) {
                if (id == QLatin1StringView(key.id)) {
                    self->onAction(key.action);
                }
            }
        },
        [self](const GlobalShortcuts::Bound& bound) {
            if (!self) {
                return;
            }
            // Cleared on failure too; otherwise the guard in install() would turn away a later
            // try.
            self->asking_ = false;
            if (bound.failure) {
                if (!self->reportedFailure_) {
                    self->reportedFailure_ = true;
                    appLog(QStringLiteral("W"),
                           QStringLiteral("[hotkeys] ") + *bound.failure +
                               QStringLiteral(": the global shortcuts are off"));
                }
                return;
            }
            self->installed_ = true;
            // Counts the keys that were had: two bound ids and one left out give 2, and installed_
            // is true all the same.
            self->registered_ = static_cast<int>(bound.ids.size());
            if (!bound.leftOut.isEmpty() && !self->reportedLeftOut_) {
                self->reportedLeftOut_ = true;
                appLog(QStringLiteral("W"),
                       QStringLiteral("[hotkeys] taken by another program, left out: ") +
                           bound.leftOut.join(QStringLiteral(", ")));
            }
            appLog(QStringLiteral("I"), QStringLiteral("[hotkeys] registered ") +
                                            QString::number(self->registered_) +
                                            QStringLiteral(" shortcuts"));
        });
}

// The two report flags are kept, so a reinstall does not log the same trouble twice.
void HotKeys::uninstall() {
    if (desktop_) {
        desktop_->unbind();
    }
    asking_ = false;
    installed_ = false;
    registered_ = 0;
}

} // namespace corvela
