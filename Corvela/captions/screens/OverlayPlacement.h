#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

namespace corvela {

// Where the caption panel first stands and where a window shown beside it goes, in screen
// coordinates (y downward). Pure functions.
class OverlayPlacement {
public:
    static constexpr QSize kPanelSize{900, 160};
    static constexpr QSize kMinimumSize{320, 90};
    // The visible area assumed without a screen.
    static constexpr QRect kNoScreen{0, 0, 1440, 900};

    // The panel's first frame: centred 20 under the top of the screen's visible area.
    [[nodiscard]] static QRect initialFrame(std::optional<QRect> visibleArea);

    // The top-left corner of a window of `size` beside the panel at `panel` on the visible area
    // `area`: centred 12 under the panel, else 12 above it, else centred on the screen's
    // height; then kept 8 inside the area's edges.
    [[nodiscard]] static QPoint nearPanel(QRect area, QRect panel, QSize size);

    // A frame as it is saved: "x y width height".
    [[nodiscard]] static QString frameText(QRect frame);
    // The frame a saved text holds: none unless it is four whole numbers; grown to the
    // minimum size.
    [[nodiscard]] static std::optional<QRect> savedFrame(const QString& text);
};

} // namespace corvela
