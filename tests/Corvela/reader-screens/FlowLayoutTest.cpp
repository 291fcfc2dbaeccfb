/*
 * Feeds FlowLayout::arrange child sizes, an optional width and a spacing, and compares each
 * child's origin and the total size with values worked out by hand. The one test body runs once
 * for each row of the table below, and the row's text is printed when a comparison fails.
 */
#include "reader/screens/FlowLayout.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

struct FlowCase {
    const char* what;
    std::vector<QSizeF> sizes;
    // Without a value the layout takes 320 as its width.
    std::optional<qreal> width;
    qreal spacing;
    std::vector<QPointF> origins;
    // The width is the one offered, even when a child is wider; the height ends at the last row,
    // with no spacing after it.
    QSizeF size;
};

class FlowLayoutTest : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowLayoutTest, ChildrenGoSideBySideAndWrapWhenTheNextDoesNotFit) {
    const FlowCase& c = GetParam();
    const FlowLayout::Arrangement arrangement = FlowLayout::arrange(c.sizes, c.width, c.spacing);
    EXPECT_EQ(arrangement.origins, c.origins) << c.what;
    EXPECT_EQ(arrangement.size, c.size) << c.what;
}

// With spacing 10, 45 + 10 + 45 = 100 still fits, while 46 makes 101 and wraps to y = 10 + 10 =
// 20, for a height of 20 + 12 = 32.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlowLayoutTest,
    ::testing::Values(
        FlowCase{"nothing", {}, 100.0, 10, {}, QSizeF(100, 0)},
        FlowCase{"an open width is 320", {{50, 20}}, std::nullopt, 10, {{0, 0}}, QSizeF(320, 20)},
        FlowCase{"the second ends exactly at the edge",
                 {{45, 10}, {45, 10}},
                 100.0,
                 10,
                 {{0, 0}, {55, 0}},
                 QSizeF(100, 10)},
        FlowCase{"one point more wraps",
                 {{45, 10}, {46, 12}},
                 100.0,
                 10,
                 {{0, 0}, {0, 20}},
                 QSizeF(100, 32)},
        FlowCase{"a row is as high as its highest child",
                 {{20, 20}, {20, 30}, {80, 10}},
                 100.0,
                 14,
                 {{0, 0}, {34, 0}, {0, 44}},
                 QSizeF(100, 54)},
        FlowCase{"a first child too wide stays first; the next wraps",
                 {{150, 10}, {20, 10}},
                 100.0,
                 10,
                 {{0, 0}, {0, 20}},
                 QSizeF(100, 30)},
        FlowCase{"a later child too wide gets a row of its own",
                 {{20, 10}, {150, 15}, {20, 10}},
                 100.0,
                 5,
                 {{0, 0}, {0, 15}, {0, 35}},
                 QSizeF(100, 45)}));

} // namespace
} // namespace corvela
