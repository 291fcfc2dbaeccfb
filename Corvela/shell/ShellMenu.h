#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace corvela {

class Engine;

// The program's menu: the tray icon's menu, and the same menu in the start window where the
// desktop has no tray. Its items follow the running session (Engine::eventActive) and the
// interface language; each item is an identifier, its title and, for dividers, the
// identifier "-". Main thread only.
class ShellMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QVariantList items READ itemList NOTIFY itemsChanged)
    // The desktop shows no tray: the start window carries the menu.
    Q_PROPERTY(bool inWindow READ inWindow CONSTANT)

public:
    struct Item {
        QString id;
        QString title;
        bool operator==(const Item&) const = default;

        // The title as a menu entry's or a button's text: both read a lone "&" as a mnemonic
        // mark, so each one is doubled to show as itself.
        QString label() const;
    };

    // What the items do; an absent action makes its item do nothing.
    struct Actions {
        std::function<void()> showOverlay;
        std::function<void()> requestEnd;
        // Brings the program to the front and opens the start window.
        std::function<void()> openRecords;
        std::function<void(int tab)> toggleDock;
        std::function<void()> openSettings;
        std::function<void()> quit;
    };

    ShellMenu(Engine& engine, Actions actions, bool inWindow, QObject* parent = nullptr);

    // Top to bottom, as they are now: during a session "show_overlay", "end", "notes",
    // "questions"; without one "start"; then always "records", "-", "settings", "-", "quit".
    std::vector<Item> items() const;
    QVariantList itemList() const;
    bool inWindow() const { return inWindow_; }

    // Runs the item's action; an unknown identifier or a divider does nothing.
    Q_INVOKABLE void trigger(const QString& id);

    // A click on the program's tray item: the captions during a session, the start window
    // otherwise.
    void activate();

signals:
    void itemsChanged();

private:
    Engine& engine_;
    Actions actions_;
    bool inWindow_;
};

} // namespace corvela
