/*
 * Checks the arithmetic that places a dock rectangle around an overlay rectangle, with literal
 * frames and no window. The functions are called without an object, take rectangles or stored
 * values and return results, so the tests share nothing but the two constants below. Between them
 * they follow a dock's life: attached to a side, set free, read back from stored text and numbers,
 * snapped on again after a drag, and resized.
 */
#include "workspace/screens/DockGeometry.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Mode = DockGeometry::Mode;

// The overlay near the top of a 1440 by 900 screen, 20 points from its top edge.
const QRectF kPanel(270, 20, 900, 160);
const QRectF kScreen(0, 0, 1440, 900);

// A gap of 6 separates the frames on each side. The overlay ends at 180, so the dock below starts
// at 186; the right edge 1170 gives 1176, and on the left 270 - 6 - 380 gives -116. Below, the
// height is cut to the room left, 900 - 606 = 294, but not under 160.
TEST(DockGeometryTest, AttachedFramesBesideTheOverlay) {
    const struct {
        const char* name;
        Mode mode;
        QRectF panel;
        std::optional<QRectF> screen;
        QRectF dock;
    } cases[] = {
        {"below, room enough", Mode::bottom, kPanel, kScreen, {270, 186, 900, 360}},
        {"below, shrunk to the room left",
         Mode::bottom,
         {270, 440, 900, 160},
         kScreen,
         {270, 606, 900, 294}},
        // Past the screen's bottom rather than below 160.
        {"below, never under the minimum",
         Mode::bottom,
         {270, 640, 900, 160},
         kScreen,
         {270, 806, 900, 160}},
        {"below, screen unknown",
         Mode::bottom,
         {270, 640, 900, 160},
         std::nullopt,
         {270, 806, 900, 360}},
        {"right, not kept on the screen", Mode::right, kPanel, kScreen, {1176, 20, 380, 160}},
        {"left, not kept on the screen", Mode::left, kPanel, kScreen, {-116, 20, 380, 160}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockGeometry::attached(c.mode, c.panel, c.screen, 380, 360), c.dock) << c.name;
    }
}

TEST(DockGeometryTest, FreeFramesAndStoredValues) {
    EXPECT_EQ(DockGeometry::firstFree(kPanel, 360), QRectF(270, 210, 900, 360))
        << "30 points under the overlay";
    // An attached dock starts 6 under the overlay, and detaching moves it down 24 more, so it
    // lands on the same 210 as a first free one.
    EXPECT_EQ(DockGeometry::detached({270, 186, 900, 360}), QRectF(270, 210, 900, 360));

    for (const char* raw : {"bottom", "right", "left", "free"}) {
        EXPECT_EQ(DockGeometry::rawOf(DockGeometry::modeOf(QString::fromLatin1(raw))), raw);
    }
    // Text outside the four names falls back to bottom. "free " shows that the match does not
    // trim, since a trimmed one would give free.
    for (const char* raw : {"middle", "", "Bottom", "free "}) {
        EXPECT_EQ(DockGeometry::modeOf(QString::fromLatin1(raw)), Mode::bottom) << raw;
    }
    // Zero and negative sizes count as not stored and give the defaults of 360 and 380.
    EXPECT_EQ(DockGeometry::heightOf(0), 360);
    EXPECT_EQ(DockGeometry::heightOf(-5), 360);
    EXPECT_EQ(DockGeometry::heightOf(200), 200);
    EXPECT_EQ(DockGeometry::widthOf(0), 380);
    EXPECT_EQ(DockGeometry::widthOf(420), 420);
}

// The distance and overlap limits are strict. A gap of 31 snaps and 32 does not; for a dock 600
// wide the shared width must exceed 0.4 * 600 = 240, so x 930 (1170 - 930 = 240) fails and 929
// passes. Beside the overlay more than 40 points of height must be shared: y 139 shares 180 - 139
// = 41.
TEST(DockGeometryTest, AFreeDockSnapsOnlyCloseToAnEdgeAndOverlappingEnough) {
    // The overlay's bottom edge is at 180, its right edge at 1170, its left edge at 270.
    const struct {
        const char* name;
        QRectF dock;
        std::optional<Mode> snapped;
    } cases[] = {
        {"top 20 under the overlay, half the narrower width", {870, 200, 600, 300}, Mode::bottom},
        {"top 20 above the overlay's bottom", {720, 160, 600, 300}, Mode::bottom},
        {"exactly 0.4 of the narrower width", {930, 200, 600, 300}, std::nullopt},
        {"just over 0.4", {929, 200, 600, 300}, Mode::bottom},
        {"32 under the overlay", {720, 212, 600, 300}, std::nullopt},
        {"31 right of it, 41 overlapping", {1201, 139, 300, 300}, Mode::right},
        {"32 right of it", {1202, 139, 300, 300}, std::nullopt},
        {"31 right of it, exactly 40 overlapping", {1201, 140, 300, 300}, std::nullopt},
        {"left of it, its right edge 10 away", {-40, 20, 300, 300}, Mode::left},
        {"left of it but far above", {-40, -400, 300, 300}, std::nullopt},
        {"far away", {100, 600, 300, 300}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DockGeometry::snap(kPanel, c.dock), c.snapped) << c.name;
    }
}

TEST(DockGeometryTest, AResizeStoresTheSizeAndCarriesTheOverlayBeyondAPoint) {
    // Below the overlay just the height is stored, because the width belongs to the overlay.
    const auto bottomBy1 = DockGeometry::resized(Mode::bottom, kPanel, {270, 186, 901, 300});
    EXPECT_EQ(bottomBy1.height, 300);
    EXPECT_FALSE(bottomBy1.width);
    EXPECT_FALSE(bottomBy1.panel) << "one point of width leaves the overlay alone";
    EXPECT_TRUE(bottomBy1.placeAgain);

    const auto bottomBy2 = DockGeometry::resized(Mode::bottom, kPanel, {268, 186, 902, 360});
    EXPECT_EQ(bottomBy2.panel, QRectF(268, 20, 902, 160)) << "the overlay takes x and width";

    // On a side the roles swap: the width is stored, while y and height go to the overlay, whose x
    // and width stay as they were.
    const auto side = DockGeometry::resized(Mode::left, kPanel, {-156, 10, 420, 180});
    EXPECT_EQ(side.width, 420);
    EXPECT_FALSE(side.height);
    EXPECT_EQ(side.panel, QRectF(270, 10, 900, 180)) << "the overlay takes y and height";
    EXPECT_FALSE(DockGeometry::resized(Mode::right, kPanel, {1176, 20, 400, 161}).panel);

    // A free dock stores both sizes and has no overlay to carry along or to be placed against
    // again.
    const auto free = DockGeometry::resized(Mode::free, kPanel, {10, 500, 300, 250});
    EXPECT_EQ(free.width, 300);
    EXPECT_EQ(free.height, 250);
    EXPECT_FALSE(free.panel);
    EXPECT_FALSE(free.placeAgain);
}

} // namespace
} // namespace corvela
