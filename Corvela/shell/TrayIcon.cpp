/*
 * Puts ShellMenu's entries into a tray icon's menu and sends clicks back to ShellMenu.
 * rebuildMenu() runs at construction and before each opening, so the entries match the session at
 * that moment, while updateIcon() follows asrEnabledChanged.
 */
#include "shell/TrayIcon.h"

#include "platform/desktop/AppIdentity.h"
#include "session/Engine.h"
#include "shell/ShellMenu.h"

#include <QKeySequence>
#include <QMenu>
#include <QSystemTrayIcon>

namespace corvela {

TrayIcon::TrayIcon(Engine& engine, ShellMenu& menu, QObject* parent)
    : QObject(parent), engine_(engine), shellMenu_(menu), menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>()) {
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::rebuildMenu);
    connect(&engine_, &Engine::asrEnabledChanged, this, &TrayIcon::updateIcon);
    rebuildMenu();
    updateIcon();
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    shellMenu_.activate();
                }
            });
    icon_->setToolTip(QString::fromLatin1(AppIdentity::kProductName));
    icon_->show();
}

// Defined here, where QMenu and QSystemTrayIcon are complete types, as unique_ptr needs to delete
// them. The icon goes before the menu it points to, since members are destroyed in reverse order.
TrayIcon::~TrayIcon() = default;

QString TrayIcon::iconPath(bool listening) {
    return listening ? QStringLiteral(":/qt/qml/Pelnor/Shell/icons/captions-bubble-fill.svg")
                     : QStringLiteral(":/qt/qml/Pelnor/Shell/icons/captions-bubble.svg");
}

void TrayIcon::rebuildMenu() {
    // Deletes the menu's old actions and with them their connections, so rebuilding does not pile
    // up handlers.
    menu_->clear();
    for (const ShellMenu::Item& item : shellMenu_.items()) {
        if (item.id == u"-") {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(item.label());
        // Copied for the lambda, because item refers into a list that is gone after the loop.
        const QString id = item.id;
        connect(action, &QAction::triggered, &shellMenu_, [this, id] { shellMenu_.trigger(id); });
        if (id == u"quit") {
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
        }
    }
}

void TrayIcon::updateIcon() {
    icon_->setIcon(QIcon(iconPath(engine_.asrEnabled())));
}

} // namespace corvela
