/*
 * Pins down the overlay's geometry on plain rectangles: where the panel first stands, where a
 * window that belongs to it goes, and how its frame is written to text and read back. No window is
 * opened, and each call gets its input as arguments, so the cases don't depend on one another.
 */
#include "captions/screens/OverlayPlacement.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(OverlayPlacement, ThePanelStartsCentredUnderTheTopOfTheScreen) {
    // With no screen given, the result is that of a 1440-wide one at the origin: (1440 - 900) / 2
    // = 270. The next screen gives 1920 + (2560 - 900) / 2 = 2750 and 32 + 20 = 52.
    EXPECT_EQ(OverlayPlacement::initialFrame(std::nullopt), QRect(270, 20, 900, 160));
    EXPECT_EQ(OverlayPlacement::initialFrame(QRect(1920, 32, 2560, 1408)),
              QRect(2750, 52, 900, 160));
}

TEST(OverlayPlacement, AWindowGoesUnderThePanelElseAboveElseCentredAndStaysInside) {
    const QRect screen(0, 0, 1440, 900);
    struct Case {
        const char* name;
        QRect panel;
        QSize size;
        QPoint expected;
    };
    // Under the panel is 20 + 160 + 12 = 192, above it 640 - 300 - 12 = 328. A window keeps 8 from
    // the edges: 1440 - 480 - 8 = 952. One taller than the screen keeps the bottom margin and
    // gives up the top: 900 - 1000 - 8 = -108.
    const Case cases[] = {
        {"under the panel", QRect(270, 20, 900, 160), QSize(480, 300), QPoint(480, 192)},
        {"no room under it: above", QRect(270, 640, 900, 160), QSize(480, 300), QPoint(480, 328)},
        {"room on neither side: centred", QRect(270, 300, 900, 300), QSize(480, 400),
         QPoint(480, 250)},
        {"at the left edge", QRect(-400, 20, 900, 160), QSize(480, 300), QPoint(8, 192)},
        {"at the right edge", QRect(1200, 20, 900, 160), QSize(480, 300), QPoint(952, 192)},
        {"taller than the screen", QRect(270, 20, 900, 160), QSize(480, 1000), QPoint(480, -108)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverlayPlacement::nearPanel(screen, c.panel, c.size), c.expected) << c.name;
    }
    // A second screen to the right: the area's own edges count.
    EXPECT_EQ(OverlayPlacement::nearPanel(QRect(1440, 0, 1920, 1080), QRect(3000, 20, 900, 160),
                                          QSize(480, 300)),
              QPoint(2872, 192));
}

TEST(OverlayPlacement, ASavedFrameIsReadBackOnlyWhenItIsFourWholeNumbers) {
    EXPECT_EQ(OverlayPlacement::frameText(QRect(-20, 40, 500, 120)), "-20 40 500 120");
    struct Case {
        const char* text;
        std::optional<QRect> frame;
    };
    // A frame smaller than 320 by 90 is raised to that size; malformed text gives no frame.
    const Case cases[] = {
        {"-20 40 500 120", QRect(-20, 40, 500, 120)},
        {"10 10 100 20", QRect(10, 10, 320, 90)},
        {"", std::nullopt},
        {"10 10 500", std::nullopt},
        {"10 10 500 120 7", std::nullopt},
        {"10 ten 500 120", std::nullopt},
        {"10.5 10 500 120", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OverlayPlacement::savedFrame(QString::fromLatin1(c.text)), c.frame) << c.text;
    }
}

} // namespace
} // namespace corvela
