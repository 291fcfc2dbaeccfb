#pragma once

#include <QQuickItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace corvela {

// Sets its visible children side by side from the left at their implicit sizes, and starts a
// new row when the next one would pass the right edge; `spacing` is the gap both within a row
// and between rows. Rows are top-aligned and not stretched; a child wider than the width opens
// a row of its own and reaches past the edge. Its implicit size is the width it is given (320
// while it has none) by the height its rows take. Main thread only.
class FlowLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal spacing READ spacing WRITE setSpacing NOTIFY spacingChanged)

public:
    // Where each child goes, in order, and the size the children take.
    struct Arrangement {
        std::vector<QPointF> origins;
        QSizeF size;
    };
    static constexpr qreal kOpenWidth = 320;

    explicit FlowLayout(QQuickItem* parent = nullptr);

    [[nodiscard]] qreal spacing() const { return spacing_; }
    void setSpacing(qreal spacing);

    // The arrangement of children of `sizes` in `width` (none: the width is left open).
    [[nodiscard]] static Arrangement arrange(const std::vector<QSizeF>& sizes,
                                             std::optional<qreal> width, qreal spacing);

signals:
    void spacingChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem* child);

    qreal spacing_ = 0;
};

} // namespace corvela
