/*
 * Computes dock frames from the overlay's frame, and decides which side a dropped dock attaches to
 * and what a resize alters. Nothing is moved or stored here: callers get frames, modes and a
 * Resize to apply. After a resize in an attached mode, the overlay's new frame has to be in place
 * before attached() is asked again, because that frame sets the dock's shared edge.
 */
#include "workspace/screens/DockGeometry.h"

#include <algorithm>
#include <cmath>

namespace corvela {

using Mode = DockGeometry::Mode;

Mode DockGeometry::modeOf(const QString& raw) {
    if (raw == u"right") {
        return Mode::right;
    }
    if (raw == u"left") {
        return Mode::left;
    }
    if (raw == u"free") {
        return Mode::free;
    }
    return Mode::bottom;
}

QString DockGeometry::rawOf(Mode mode) {
    switch (mode) {
    case Mode::right:
        return QStringLiteral("right");
    case Mode::left:
        return QStringLiteral("left");
    case Mode::free:
        return QStringLiteral("free");
    case Mode::bottom:
        break;
    }
    return QStringLiteral("bottom");
}

QRectF DockGeometry::attached(Mode mode, const QRectF& panel, const std::optional<QRectF>& screen,
                              double width, double height) {
    switch (mode) {
    case Mode::bottom: {
        double shown = height;
        if (screen) {
            // With 1000 as the screen's bottom, 700 as the overlay's and a height of 360, the room
            // is 294 and the dock gets 294. With the overlay's bottom at 900 the room is 94, so
            // kMinHeight wins and the dock reaches past the screen's bottom.
            shown =
                std::min(height, std::max(screen->bottom() - panel.bottom() - kGap, kMinHeight));
        }
        return {panel.x(), panel.bottom() + kGap, panel.width(), shown};
    }
    case Mode::right:
        return {panel.right() + kGap, panel.y(), width, panel.height()};
    case Mode::left:
        return {panel.x() - kGap - width, panel.y(), width, panel.height()};
    case Mode::free:
        break;
    }
    return panel;
}

QRectF DockGeometry::firstFree(const QRectF& panel, double height) {
    // The gap of 6 and the drop of 24 put the dock 30 below the overlay, which is still inside the
    // snap distance of 32.
    return {panel.x(), panel.bottom() + kGap + kDetachDrop, panel.width(), height};
}

QRectF DockGeometry::detached(const QRectF& dock) {
    return dock.translated(0, kDetachDrop);
}

std::optional<Mode> DockGeometry::snap(const QRectF& panel, const QRectF& dock) {
    // The overlap is negative when the two are apart. An overlay from 0 to 400 and a dock from 250
    // to 550 overlap by 150, more than 0.4 of the dock's 300, which is 120.
    const double across =
        std::min(panel.right(), dock.right()) - std::max(dock.left(), panel.left());
    // The distance counts on both sides of the edge, so a dock slightly over the overlay snaps
    // too; a distance of exactly 32 does not. Being tested first, bottom wins at a corner where a
    // side would also match.
    if (std::abs(dock.top() - panel.bottom()) < kSnapDistance &&
        across > 0.4 * std::min(dock.width(), panel.width())) {
        return Mode::bottom;
    }
    const double down = std::min(panel.bottom(), dock.bottom()) - std::max(dock.top(), panel.top());
    if (std::abs(dock.left() - panel.right()) < kSnapDistance && down > 40) {
        return Mode::right;
    }
    if (std::abs(dock.right() - panel.left()) < kSnapDistance && down > 40) {
        return Mode::left;
    }
    return std::nullopt;
}

DockGeometry::Resize DockGeometry::resized(Mode mode, const QRectF& panel, const QRectF& dock) {
    Resize resize;
    switch (mode) {
    case Mode::free:
        resize.width = dock.width();
        resize.height = dock.height();
        // A free dock stays where the user left it, so this returns before placeAgain is set and
        // never touches the overlay.
        return resize;
    case Mode::bottom:
        resize.height = dock.height();
        if (std::abs(dock.width() - panel.width()) > 1) {
            resize.panel = QRectF(dock.x(), panel.y(), dock.width(), panel.height());
        }
        break;
    case Mode::right:
    case Mode::left:
        resize.width = dock.width();
        // A difference of up to 1 leaves the overlay alone. Beyond that it takes the dock's y and
        // height, so placing the dock again keeps the height the user dragged.
        if (std::abs(dock.height() - panel.height()) > 1) {
            resize.panel = QRectF(panel.x(), dock.y(), panel.width(), dock.height());
        }
        break;
    }
    resize.placeAgain = true;
    return resize;
}

} // namespace corvela
