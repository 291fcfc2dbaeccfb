#pragma once

#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QtGlobal>

namespace corvela::test {

// The item named `name` below `item` in the scene, depth first; none when there is none.
template <class Item> Item* itemNamed(Item* item, const QString& name) {
    if (item->objectName() == name) {
        return item;
    }
    for (QQuickItem* child : item->childItems()) {
        if (Item* found = itemNamed<Item>(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Scrolls the flickable that holds `item` until the item is in the middle of its view, as far
// as the flickable goes.
inline void scrollTo(QQuickItem* item) {
    for (QQuickItem* view = item->parentItem(); view; view = view->parentItem()) {
        if (view->inherits("QQuickFlickable")) {
            auto* content = view->property("contentItem").value<QQuickItem*>();
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
            const qreal most = view->property("contentHeight").toReal() - view->height();
            view->setProperty("contentY", qBound(0.0, top - view->height() / 2, qMax(0.0, most)));
            return;
        }
    }
}

} // namespace corvela::test
