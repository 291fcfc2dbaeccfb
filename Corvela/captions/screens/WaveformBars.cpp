/*
 * Lays out the level meter as coloured rectangles within the given size: one bar per level, or a
 * single bar for the loudest level when motion is reduced.
 */
#include "captions/screens/WaveformBars.h"

#include <algorithm>

namespace corvela {

namespace {

QColor quietGrey() {
    return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f);
}

} // namespace

std::vector<WaveformBars::Bar> WaveformBars::bars(const QList<float>& levels, QSizeF size,
                                                  bool reduceMotion) {
    const double w = size.width();
    const double h = size.height();
    if (reduceMotion) {
        // No levels count as silence, which still gives a grey bar of the minimum width 2.
        const float loudest = levels.isEmpty() ? 0 : *std::ranges::max_element(levels);
        // Compared as the levels are stored, so that a level of 0.05 counts as quiet.
        const QColor color =
            loudest > 0.05f ? QColor::fromRgbF(0.0f, 0.8f, 0.0f, 0.8f) : quietGrey();
        return {Bar{QRectF(2, 0.3 * h, std::max((w - 4) * loudest, 2.0), 0.4 * h), color}};
    }
    const auto n = static_cast<double>(levels.size());
    // Leaves before the division by n below.
    if (levels.isEmpty()) {
        return {};
    }
    // One unit of gap between bars: 20 levels in a width of 100 give (100 - 19) / 20 = 4.05 each.
    const double barWidth = std::max((w - (n - 1)) / n, 1.5);
    std::vector<Bar> out;
    out.reserve(static_cast<std::size_t>(levels.size()));
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const float level = levels[i];
        // A level of 0.5 in a height of 20 gives 9, centred from 5.5; silence keeps a sliver of
        // 1.5.
        const double barHeight = std::max((h - 2) * level, 1.5);
        const QColor color =
            level > 0.05f ? QColor::fromRgbF(0.2f, std::min(level * 0.6f + 0.4f, 1.0f), 0.4f, 1.0f)
                          : quietGrey();
        out.push_back(Bar{QRectF((barWidth + 1) * static_cast<double>(i), (h - barHeight) * 0.5,
                                 barWidth, barHeight),
                          color});
    }
    return out;
}

} // namespace corvela
