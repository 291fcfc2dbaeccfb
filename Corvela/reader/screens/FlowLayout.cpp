/*
 * Places child items left to right and wraps them into rows. Changes to children, spacing or width
 * only call polish(), so several of them in one frame lead to a single updatePolish(). That method
 * measures the visible children, lets arrange() compute the positions and applies them.
 */
#include "reader/screens/FlowLayout.h"

#include <algorithm>

namespace corvela {

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {
    setImplicitWidth(kOpenWidth);
}

void FlowLayout::setSpacing(qreal spacing) {
    if (spacing != spacing_) {
        spacing_ = spacing;
        emit spacingChanged();
        polish();
    }
}

// Widths 40, 40, 40 with height 10, an available width of 100 and spacing 10 give origins (0,0),
// (50,0) and (0,20), and a total height of 30.
FlowLayout::Arrangement FlowLayout::arrange(const std::vector<QSizeF>& sizes,
                                            std::optional<qreal> width, qreal spacing) {
    const qreal available = width.value_or(kOpenWidth);
    Arrangement arrangement;
    qreal x = 0;
    qreal y = 0;
    qreal rowHeight = 0;
    for (const QSizeF& size : sizes) {
        // x already holds the gap after the previous child.
        if (x > 0 && x + size.width() > available) {
            // A row's first child is not wrapped, so one wider than the whole row does not leave
            // an empty row above it.
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        arrangement.origins.emplace_back(x, y);
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    arrangement.size = QSizeF(available, y + rowHeight);
    return arrangement;
}

void FlowLayout::watch(QQuickItem* child) {
    connect(child, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemChildAddedChange) {
        watch(data.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        // A removed child may live on elsewhere; its changes must no longer trigger a layout here.
        disconnect(data.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the width affects wrapping. Reacting to height would schedule another pass when the
    // implicit height set by updatePolish() changes the item's height.
    if (newGeometry.width() != oldGeometry.width()) {
        polish();
    }
}

void FlowLayout::updatePolish() {
    // Both lists skip the same children, so one index fits shown, sizes and the origins.
    std::vector<QQuickItem*> shown;
    std::vector<QSizeF> sizes;
    for (QQuickItem* child : childItems()) {
        // A hidden child is left out, as if it were not there.
        if (child->isVisible()) {
            shown.push_back(child);
            sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
        }
    }
    const Arrangement arrangement =
        arrange(sizes, widthValid() ? std::optional(width()) : std::nullopt, spacing_);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->setPosition(arrangement.origins[i]);
    }
    setImplicitHeight(arrangement.size.height());
}

} // namespace corvela
