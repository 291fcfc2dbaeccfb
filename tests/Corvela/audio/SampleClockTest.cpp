#include "audio/SampleClock.h"

#include <gtest/gtest.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Time = SampleClock::Time;

const Time T0 = Time(std::chrono::seconds(1'800'000'000));

TEST(SampleClock, FirstBufferAnchorsAtItsStart) {
    SampleClock clock;
    EXPECT_FALSE(clock.date(0));
    clock.advance(0, T0);
    EXPECT_TRUE(clock.anchors().empty());
    EXPECT_EQ(clock.cursor(), 0);

    clock.advance(1'600, T0);
    ASSERT_EQ(clock.anchors().size(), 1u);
    EXPECT_EQ(clock.anchors()[0], (SampleClock::Anchor{0, T0 - 100ms}));
    EXPECT_EQ(clock.cursor(), 1'600);
}

TEST(SampleClock, EvenBuffersShareOneAnchor) {
    SampleClock clock;
    for (int i = 1; i <= 50; ++i) {
        clock.advance(1'600, T0 + i * 100ms);
    }
    EXPECT_EQ(clock.anchors().size(), 1u);
    EXPECT_EQ(clock.date(16'000), T0 + 1s);
    EXPECT_EQ(clock.date(1), T0 + 62'500ns);
}

// After even buffers since the newest anchor the predicted start equals the last end, so
// the offsets below are both the gap and the drift of the next 0.1 s buffer.
TEST(SampleClock, GapsAndDriftOpenAnchors) {
    struct Case {
        std::chrono::milliseconds startAfterLastEnd;
        bool opens;
    };
    for (const Case& c :
         {Case{0ms, false}, Case{400ms, false}, Case{499ms, false}, Case{500ms, true},
          Case{750ms, true}, Case{-499ms, false}, Case{-500ms, true}}) {
        SampleClock clock;
        clock.advance(1'600, T0);
        clock.advance(1'600, T0 + 100ms);
        clock.advance(1'600, T0 + 200ms + c.startAfterLastEnd);
        EXPECT_EQ(clock.anchors().size(), c.opens ? 2u : 1u) << c.startAfterLastEnd.count();
        if (c.opens) {
            EXPECT_EQ(clock.anchors()[1],
                      (SampleClock::Anchor{3'200, T0 + 100ms + c.startAfterLastEnd}));
        }
    }
}

TEST(SampleClock, GapOpensAnAnchorEvenWhenTheDriftIsSmall) {
    SampleClock clock;
    clock.advance(16'000, T0 + 1s);   // anchor (0, T0)
    clock.advance(1'600, T0 + 700ms); // starts 0.4 s early: no anchor
    // Starts 0.75 s after the last end but only 0.35 s after the prediction.
    clock.advance(1'600, T0 + 1'550ms);
    ASSERT_EQ(clock.anchors().size(), 2u);
    EXPECT_EQ(clock.anchors()[1], (SampleClock::Anchor{17'600, T0 + 1'450ms}));
}

TEST(SampleClock, LookupPicksTheNewestAnchorAtOrBelow) {
    SampleClock clock;
    clock.advance(32'000, T0 + 2s); // anchor (0, T0)
    clock.advance(1'600, T0 + 10s); // anchor (32'000, T0 + 9.9 s)
    EXPECT_EQ(clock.date(31'999), T0 + 2s - 62'500ns);
    EXPECT_EQ(clock.date(32'000), T0 + 9'900ms);
    EXPECT_EQ(clock.date(-16'000), T0 - 1s);
}

TEST(SampleClock, KeepsTheNewest256Anchors) {
    SampleClock clock;
    for (int i = 0; i < 257; ++i) {
        clock.advance(1'600, T0 + i * 1s);
    }
    auto anchors = clock.anchors();
    ASSERT_EQ(anchors.size(), 256u);
    EXPECT_EQ(anchors.front().sample, 1'600);
    EXPECT_EQ(anchors.back().sample, 256 * 1'600);
    // A sample from before the oldest kept anchor is extrapolated back from it.
    EXPECT_EQ(clock.date(0), T0 + 800ms);
}

} // namespace
} // namespace corvela
