/*
 * Checks the two calculations behind a settings slider, using tables of values: turning a number
 * into the text beside the slider, and moving a number into the slider's range and onto one of its
 * steps before it is stored.
 */
#include "settings/screens/SliderRows.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvela {
namespace {

using Unit = SliderRow::Unit;

// Cutting off must not turn rounding noise into a lost percent: 0.57 times 100 is slightly under
// 57 in binary, yet 57% is expected, while 0.999 gives 99%.
TEST(SliderRowTest, TheValueTextTruncatesTowardZeroWithoutGrouping) {
    const struct {
        Unit unit;
        double value;
        const char* text;
    } cases[] = {
        {Unit::percent, 0.85, "85%"},    {Unit::percent, 0.1, "10%"},
        {Unit::percent, 0.6, "60%"},     {Unit::percent, 0.55, "55%"},
        {Unit::percent, 0.57, "57%"},    {Unit::percent, 0.999, "99%"},
        {Unit::percent, 1.0, "100%"},    {Unit::points, 22, "22 pt"},
        {Unit::points, 40, "40 pt"},     {Unit::points, 22.9, "22 pt"},
        {Unit::pixels, 360, "360 px"},   {Unit::pixels, 200, "200 px"},
        {Unit::pixels, 1234, "1234 px"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SliderRow::valueText(c.unit, c.value), QString::fromUtf8(c.text)) << c.value;
    }
}

TEST(SliderRowTest, AValueIsPutInsideTheRangeAndOnAStep) {
    const auto rows = SliderRow::all();
    ASSERT_EQ(rows.size(), 4u);
    const SliderRow& opacity = rows[0];
    const SliderRow& height = rows[3];
    EXPECT_EQ(opacity.key, u"overlayOpacity");
    EXPECT_EQ(height.key, u"dockHeight");
    const struct {
        const SliderRow& row;
        double value;
        double stored;
    } cases[] = {
        {opacity, 0.55, 0.55},
        {opacity, 0.56, 0.55},
        {opacity, 0.0, 0.1},
        {opacity, 3.0, 1.0},
        {opacity, 0.1 + 9 * 0.05, 0.55},
        {opacity, std::numeric_limits<double>::quiet_NaN(), 0.1},
        {height, 211, 220},
        {height, 199, 200},
        {height, 601, 600},
    };
    for (const auto& c : cases) {
        // The comparison is exact, so a result must equal the written decimal to the last bit. NaN
        // has no nearest step and becomes the minimum, 0.1.
        EXPECT_EQ(c.row.snapped(c.value), c.stored) << c.row.key.toStdString() << " " << c.value;
    }
}

} // namespace
} // namespace corvela
