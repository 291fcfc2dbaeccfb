/*
 * Computes the caption panel's starting frame, the spot for a window beside it, and the text form
 * in which a frame is saved and read back. Nothing is stored, so results depend on the arguments
 * and the constants alone.
 */
#include "captions/screens/OverlayPlacement.h"

#include <QStringList>

#include <algorithm>

namespace corvela {

QRect OverlayPlacement::initialFrame(std::optional<QRect> visibleArea) {
    const QRect area = visibleArea.value_or(kNoScreen);
    // Without a screen: 0 + 1440 / 2 = 720, so the 900 wide panel starts at x = 270, y = 20.
    const int midX = area.x() + area.width() / 2;
    return {QPoint(midX - kPanelSize.width() / 2, area.y() + 20), kPanelSize};
}

QPoint OverlayPlacement::nearPanel(QRect area, QRect panel, QSize size) {
    const int w = size.width();
    const int h = size.height();
    // Added up by hand because QRect::bottom() is one less than y + height.
    const int areaBottom = area.y() + area.height();
    const int panelBottom = panel.y() + panel.height();
    int y = panelBottom + 12;
    if (y + h > areaBottom) {
        y = panel.y() - 12 - h;
    }
    if (y < area.y()) {
        y = area.y() + area.height() / 2 - h / 2;
    }
    int x = panel.x() + panel.width() / 2 - w / 2;
    x = std::max(x, area.x() + 8);
    x = std::min(x, area.x() + area.width() - w - 8);
    // The lower limit is applied last and wins: a window taller than the area sticks out at the
    // top.
    y = std::max(y, area.y() + 8);
    y = std::min(y, areaBottom - h - 8);
    return {x, y};
}

QString OverlayPlacement::frameText(QRect frame) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

std::optional<QRect> OverlayPlacement::savedFrame(const QString& text) {
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    // Only the size is raised: "10 20 100 50" gives 320 x 90 at (10, 20).
    return QRect(numbers[0], numbers[1], std::max(numbers[2], kMinimumSize.width()),
                 std::max(numbers[3], kMinimumSize.height()));
}

} // namespace corvela
