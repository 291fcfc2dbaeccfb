#include "reader/LineRanges.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Range = LineRanges::Range;

void expectNear(const std::optional<Range>& range, Range expected, int line) {
    ASSERT_TRUE(range.has_value()) << line;
    EXPECT_NEAR(range->lo, expected.lo, 1e-9) << line;
    EXPECT_NEAR(range->hi, expected.hi, 1e-9) << line;
}

TEST(LineRanges, TheLineUnderThePlayhead) {
    const LineRanges::Ranges ranges = {Range{0, 2}, Range{2, 5}, std::nullopt, Range{6, 8}};
    const std::pair<double, std::optional<int>> rows[] = {
        {1, 0},
        {2, 1}, // the later line at a shared boundary
        {5, std::nullopt},
        {5.5, std::nullopt}, // the line without range is skipped
        {7, 3},
        {9, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& [t, line] : rows) {
        EXPECT_EQ(LineRanges::lineAt(ranges, t), line) << t;
    }
    EXPECT_EQ(LineRanges::lineAt({Range{0, 4}, Range{1, 6}}, 3), 0); // overlap: the earlier
    EXPECT_EQ(LineRanges::lineAt({}, 0), std::nullopt);
}

TEST(LineRanges, EachLineFromItsStartToItsEndInTheRecording) {
    TranscriptRecord record;
    record.lines = {{.t = 30, .speaker = {}, .text = "a", .translation = {}, .s = {}},
                    {.t = 34, .speaker = {}, .text = "b", .translation = {}, .s = 31.5},
                    {.t = 40, .speaker = {}, .text = "c", .translation = {}, .s = {}},
                    {.t = 40, .speaker = {}, .text = "d", .translation = {}, .s = 60}};
    EXPECT_EQ(LineRanges::of(record), LineRanges::Ranges(4)); // no recording: no ranges
    record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{};
    EXPECT_EQ(LineRanges::of(record), LineRanges::Ranges(4));

    // The recording starts 5 s into the meeting.
    record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{.t = 5, .at = 0}};
    const LineRanges::Ranges typed = LineRanges::of(record);
    ASSERT_EQ(typed.size(), 4u);
    expectNear(typed[0], {5, 25.2}, 0);    // 20 s back from its end
    expectNear(typed[1], {25.5, 29.2}, 1); // 1 s before its start
    expectNear(typed[2], {29, 35.2}, 2);   // from the line before's end
    expectNear(typed[3], {35, 35.3}, 3);   // a start after the end: from the end, 0.3 s

    record.spokenTimes = true;
    expectNear(LineRanges::of(record)[1], {26.2, 29.3}, 1);
}

} // namespace
} // namespace corvela
