#pragma once

#include "Screen.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace corvela::test {

// The menu's item, the one its window shows, from an item in it (none when `item` lies in no
// menu).
inline QQuickItem* menuOf(QQuickItem* item) {
    while (item && !item->inherits("QQuickPopupItem")) {
        item = item->parentItem();
    }
    return item;
}

// A menu's height as it opened, and once its window has laid it out again: a menu that lays
// out its items only once it shows opens short, placed by that height, and a click that comes
// before its next layout lands beneath it.
struct MenuHeights {
    qreal opened = -1;
    qreal laidOut = -1;
};

// Clicks `button` as a user would, holding the window's next layout back until the height of
// the menu that holds `inMenu` has been read.
inline MenuHeights openMenu(Screen& screen, const QString& button, const QString& inMenu) {
    screen.settle();
    const QQuickItem* at = screen.find(button);
    if (!at) {
        return {};
    }
    QTest::mouseClick(screen.window(), Qt::LeftButton, {},
                      at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint());
    QQuickItem* menu = menuOf(screen.find(inMenu));
    if (!menu) {
        return {};
    }
    MenuHeights heights{.opened = menu->height()};
    screen.settle();
    heights.laidOut = menu->height();
    return heights;
}

} // namespace corvela::test
