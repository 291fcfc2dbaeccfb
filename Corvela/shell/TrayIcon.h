#pragma once

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace corvela {

class Engine;
class ShellMenu;

// The program's item in the desktop's tray: the captions symbol, filled while recognition
// listens (Engine::asrEnabled), and the program's menu, rebuilt from ShellMenu each time it
// opens. A click on the icon runs ShellMenu::activate. Made only where the desktop has a
// tray. Main thread only.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    TrayIcon(Engine& engine, ShellMenu& menu, QObject* parent = nullptr);
    ~TrayIcon() override;

    // The icon's resource for the listening state.
    static QString iconPath(bool listening);

    // What the desktop shows and clicks; owned by the tray icon.
    QSystemTrayIcon& icon() const { return *icon_; }
    QMenu& menu() const { return *menu_; }

private:
    void rebuildMenu();
    void updateIcon();

    Engine& engine_;
    ShellMenu& shellMenu_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace corvela
