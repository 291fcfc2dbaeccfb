#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace corvela {

// Where the workspace dock stands beside the caption overlay, and when a detached dock snaps
// back to it. Frames are in screen coordinates as Qt has them (y grows downward): "below" the
// overlay is a greater y. Pure functions; any thread.
class DockGeometry {
public:
    // The dock's modes, stored in "dockMode" by their raw text.
    enum class Mode { bottom, right, left, free };

    // The space between the overlay and an attached dock.
    static constexpr double kGap = 6;
    // A detached dock whose edge comes closer than this to the overlay's snaps to it.
    static constexpr double kSnapDistance = 32;
    // How far a detach moves the dock down, so the user sees it come loose.
    static constexpr double kDetachDrop = 24;
    // The least height a bottom dock shrinks to when the screen leaves less room under the
    // overlay; also the dock window's minimum height.
    static constexpr double kMinHeight = 160;
    static constexpr double kMinWidth = 260;
    // What a stored size that is not greater than 0 counts as.
    static constexpr double kDefaultHeight = 360;
    static constexpr double kDefaultWidth = 380;

    // The mode of a stored text: anything but the four raw values counts as bottom.
    static Mode modeOf(const QString& raw);
    static QString rawOf(Mode mode);

    // The stored height ("dockHeight") or width ("dockWidth") as used: 360 and 380 when the
    // stored value is not greater than 0.
    static double heightOf(double stored) { return stored > 0 ? stored : kDefaultHeight; }
    static double widthOf(double stored) { return stored > 0 ? stored : kDefaultWidth; }

    // The dock's frame in an attached mode beside the overlay's frame `panel`: below it as
    // wide as the overlay and `height` high (shrunk to the room left above the bottom of the
    // visible screen frame `screen` when it is known, never below kMinHeight), or beside it as
    // high as the overlay and `width` wide. The sides are not kept inside the screen. Free
    // answers `panel` unchanged: a free dock is not placed.
    static QRectF attached(Mode mode, const QRectF& panel, const std::optional<QRectF>& screen,
                           double width, double height);
    // A detached dock's first frame: as wide as the overlay, 30 points under it.
    static QRectF firstFree(const QRectF& panel, double height);
    // The frame a dock is detached into: kDetachDrop further down, its size kept.
    static QRectF detached(const QRectF& dock);

    // The attached mode a free dock dropped at `dock` snaps to, checked in this order: bottom
    // when its top edge lies within kSnapDistance of the overlay's bottom edge and the two
    // overlap horizontally by more than 0.4 of the narrower width; right, then left, when the
    // facing side edges lie within kSnapDistance and they overlap vertically by more than 40.
    // None: the dock stays where it is.
    static std::optional<Mode> snap(const QRectF& panel, const QRectF& dock);

    // What the user's resize of the dock to `dock` changes.
    struct Resize {
        // The setting to store ("dockHeight" or "dockWidth") and its value; in free mode both
        // sizes are stored.
        std::optional<double> height;
        std::optional<double> width;
        // The overlay's new frame when the user changed the dock's shared edge by more than a
        // point: a bottom dock's width (the overlay takes its x and width), a side dock's
        // height (the overlay takes its y and height).
        std::optional<QRectF> panel;
        // The dock is placed again beside the overlay (every attached mode).
        bool placeAgain = false;
    };
    static Resize resized(Mode mode, const QRectF& panel, const QRectF& dock);
};

} // namespace corvela
