/*
 * Checks the geometry and colours of the bars drawn from a list of sound levels, for a drawing
 * area of 140 by 22. Normally each level gives its own bar, centred vertically; with reduced
 * motion the whole list becomes one horizontal bar whose width follows the loudest level.
 */
#include "captions/screens/WaveformBars.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

TEST(WaveformBars, SixtyBarsInAHundredFortyPointsAreRaisedToOneAndAHalf) {
    // Levels 1 and 2 lie on either side of the limit for grey, and level 3 is full scale.
    QList<float> levels(60, 0.0f);
    levels[1] = 0.05f;
    levels[2] = 0.06f;
    levels[3] = 1.0f;
    const auto bars = WaveformBars::bars(levels, QSizeF(140, 22), false);
    ASSERT_EQ(bars.size(), 60u);
    // (140 - 59) / 60 is 1.35: raised to 1.5, so the bars run 2.5 apart.
    EXPECT_EQ(bars[0].rect, QRectF(0, 10.25, 1.5, 1.5)) << "silence: a 1.5-point grey bar";
    // 59 steps of 2.5 give 147.5, beyond the width of 140.
    EXPECT_EQ(bars[59].rect.x(), 147.5) << "the last bars fall outside";
    const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(bars[0].color, grey);
    EXPECT_EQ(bars[1].color, grey) << "0.05 is still grey";
    EXPECT_NE(bars[2].color, grey);
    EXPECT_NEAR(bars[2].color.greenF(), 0.436, 0.01);
    // Full level is 20 high, leaving 1 above and below in 22; the fourth bar starts at 3 * 2.5 =
    // 7.5.
    EXPECT_EQ(bars[3].rect, QRectF(7.5, 1, 1.5, 20));
    EXPECT_NEAR(bars[3].color.greenF(), 1.0, 0.01);
    EXPECT_NEAR(bars[3].color.redF(), 0.2, 0.01);
}

TEST(WaveformBars, ReducedMotionShowsTheLoudestLevelAsOneBar) {
    struct Case {
        QList<float> levels;
        QRectF rect;
        bool grey;
    };
    // The loudest level, 0.5, takes half of the 136 left after 2 at each side: 68. Silence and an
    // empty list both keep a grey bar 2 wide.
    const Case cases[] = {
        {QList<float>(60, 0.0f), QRectF(2, 6.6, 2, 8.8), true},
        {{}, QRectF(2, 6.6, 2, 8.8), true},
        {{0.1f, 0.5f}, QRectF(2, 6.6, 68, 8.8), false},
    };
    for (const Case& c : cases) {
        const auto bars = WaveformBars::bars(c.levels, QSizeF(140, 22), true);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_NEAR(bars[0].rect.width(), c.rect.width(), 1e-9);
        EXPECT_NEAR(bars[0].rect.y(), c.rect.y(), 1e-9);
        EXPECT_NEAR(bars[0].rect.height(), c.rect.height(), 1e-9);
        EXPECT_EQ(bars[0].color == QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.5f), c.grey);
    }
    EXPECT_TRUE(WaveformBars::bars({}, QSizeF(140, 22), false).empty());
}

} // namespace
} // namespace corvela
