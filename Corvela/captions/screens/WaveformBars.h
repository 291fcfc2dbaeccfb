#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace corvela {

// The level meter's bars in a view of `size`: one vertical bar per level, side by side with
// 1-point gaps and centred on the height, greener as it is louder and grey at 0.05 or below;
// or, when motion is to be reduced, one horizontal bar for the loudest level. Pure functions.
class WaveformBars {
public:
    struct Bar {
        QRectF rect;
        QColor color;
        bool operator==(const Bar&) const = default;
    };

    [[nodiscard]] static std::vector<Bar> bars(const QList<float>& levels, QSizeF size,
                                               bool reduceMotion);
};

} // namespace corvela
