/*
 * Tests how the diarizer turns per-frame slot activity into speaker segments for a line of text.
 * LineRig feeds made-up frames one after another and asks for the line they cover, so frame
 * numbers and sample positions stay in step. The tests follow a line through the length check, the
 * wait for frames that are still to come, the clean-up of short or doubtful runs and the totals
 * behind the slot announcements. Slot indices in the input start at 0, while the speaker numbers
 * in results, events and logs start at 1.
 */
#include "SpeakerRig.h"

#include <gtest/gtest.h>

#include <utility>

namespace corvela::diarizer_test {
namespace {

using Segment = SpeakerDiarizer::Segment;
using namespace std::chrono_literals;

// Samples in one frame, 0.08 s at 16 kHz. Multiplying a frame number by it gives the frame's first
// sample.
constexpr std::int64_t kFrame = 1280;

// Lines over frames the test lays down one after another from frame 0, with sleeps that
// finish at once.
struct LineRig : SpeakerRig {
    // The clock is made here because both the base class and the member below need the same one.
    LineRig() : LineRig(std::make_shared<SteppingClock>()) {}
    explicit LineRig(std::shared_ptr<SteppingClock> steppingClock)
        : SpeakerRig(steppingClock), clock(std::move(steppingClock)) {
        // The three callbacks write to one list, so tests can check the order across kinds. They
        // hold a pointer to this rig, which therefore has to stay where it was built.
        diarizer->setOnProvisional(
            [this](int speaker, int assumed) { events.push_back({'P', speaker, assumed}); });
        diarizer->setOnConfirmed([this](int speaker) { events.push_back({'C', speaker, 0}); });
        diarizer->setOnSlotReady([this](int speaker) { events.push_back({'R', speaker, 0}); });
    }
    // Lays down the frames and asks for the line they make.
    std::vector<Segment> say(const std::vector<int>& labels) {
        return sayFrames(labelled(labels), static_cast<int>(labels.size()));
    }
    std::vector<Segment> sayFrames(std::vector<float> values, int count) {
        // Taken before feeding, so the line covers just the new frames. The count must match the
        // frames in values, or later lines would be asked for at the wrong positions.
        const std::int64_t start = laid;
        feed(std::move(values));
        laid += count;
        return diarizer->lineSpeakers(start * kFrame, laid * kFrame);
    }
    // Gives a slot index 30 frames (2.4 s) of line speech, enough to be trusted in mixed lines.
    void warm(int slot) { (void)say(std::vector<int>(30, slot)); }

    struct Event {
        char kind;
        int speaker;
        int assumed;
        bool operator==(const Event&) const = default;
    };
    // Kept under its own type so that tests can read the time slept and hook into a sleep.
    std::shared_ptr<SteppingClock> clock;
    std::int64_t laid = 0;
    std::vector<Event> events;
};

// Writes out runs in full: {0, 2}, {1, 3} becomes 0, 0, 1, 1, 1. The label -1 stands for frames in
// which nobody speaks.
std::vector<int> runs(std::initializer_list<std::pair<int, int>> parts) {
    std::vector<int> out;
    for (auto [label, length] : parts) {
        out.insert(out.end(), static_cast<std::size_t>(length), label);
    }
    return out;
}

TEST(LineSpeakers, LinesUnderThreeTenthsOfASecondAreNotExamined) {
    LineRig rig;
    rig.feed(labelled(std::vector<int>(10, 0)));
    // 0.3 s is 4800 samples, so 4799 is one too few and 4800 below is answered. A line that ends
    // before it starts is turned away as well.
    EXPECT_TRUE(rig.diarizer->lineSpeakers(0, 4799).empty());
    EXPECT_TRUE(rig.diarizer->lineSpeakers(5000, 4000).empty());
    // Lines refused for their length return at once, without waiting for the model.
    EXPECT_EQ(rig.clock->slept(), 0ns);
    EXPECT_EQ(rig.diarizer->lineSpeakers(0, 4800), (std::vector<Segment>{{0, 4800, 1}}));
    // Refused lines are counted too: two turned away and one answered.
    EXPECT_EQ(rig.diarizer->takeStats().lines, 3);
}

TEST(LineSpeakers, SegmentsReachTheLineEndsAndSplitOnFrameBoundaries) {
    LineRig rig;
    rig.feed(labelled(runs({{0, 16}, {1, 16}})));
    EXPECT_EQ(rig.diarizer->lineSpeakers(1000, 6000), (std::vector<Segment>{{1000, 6000, 1}}));
    // The speaker changes at frame 16, sample 20,480. The outer ends stay at 1000 and 40,000,
    // though neither lies on a frame boundary.
    EXPECT_EQ(rig.diarizer->lineSpeakers(1000, 40000),
              (std::vector<Segment>{{1000, 16 * kFrame, 1}, {16 * kFrame, 40000, 2}}));
    EXPECT_EQ(rig.log.last(), "[speaker] 2.4s → S1 50% S2 50% of 0");
}

TEST(LineSpeakers, AModelBehindTheLineGivesWhatItHasOrNothing) {
    LineRig rig;
    rig.feed(labelled(runs({{2, 3}})));
    // Frames 0 to 4 are needed, 0 to 2 are there after the wait of five polls.
    EXPECT_EQ(rig.diarizer->lineSpeakers(1000, 6000), (std::vector<Segment>{{1000, 6000, 3}}));
    // Five polls in 1000 ms are 200 ms each. Then the line is answered with the frames there are,
    // and the segment still reaches the line's end.
    EXPECT_EQ(rig.clock->slept(), 1000ms);
    EXPECT_EQ(rig.log.last(), "[speaker] 0.3s → S3 100% of 0 (last 0.2s not yet finalized)");

    EXPECT_TRUE(rig.diarizer->lineSpeakers(10000, 20000).empty());
    // The frames end at sample 3840 and the line at 20,000, a gap of 16,160 samples or 1.0 s. The
    // line starts beyond the last frame, so there is nothing to answer with.
    EXPECT_EQ(rig.log.last(), "[speaker] 0.6s line: model has not reached it yet (1.0s behind)");
    EXPECT_EQ(rig.diarizer->takeStats().lines, 2);
}

TEST(LineSpeakers, LabelsAreCleanedUp) {
    struct Case {
        const char* name;
        // Slots given enough speech beforehand. A case about run lengths warms its slots so that
        // the rule against new slots does not decide it instead.
        std::vector<int> warmSlots;
        std::vector<int> labels;
        std::vector<std::pair<int, int>> expected; // (slot number, frames)
    };
    const std::vector<Case> cases = {
        {"short gaps take the label before them",
         {},
         runs({{-1, 2}, {0, 10}, {-1, 1}, {0, 10}, {-1, 3}, {0, 10}, {-1, 2}, {0, 2}}),
         {{1, 40}}},
        {"a 5-frame run goes to the previous neighbour on a tie",
         {0, 1, 2},
         runs({{0, 15}, {1, 5}, {2, 15}}),
         {{1, 20}, {3, 15}}},
        {"a 5-frame run goes to a strictly longer next neighbour",
         {0, 1, 2},
         runs({{0, 13}, {1, 5}, {2, 20}}),
         {{1, 13}, {3, 25}}},
        {"a short first run takes the next run's label", {0, 1}, runs({{0, 7}, {1, 3}}), {{2, 10}}},
        {"a new slot with a fifth of the line is not trusted",
         {0},
         runs({{0, 20}, {1, 8}, {0, 12}}),
         {{1, 40}}},
        {"a new slot with half of the line is", {0}, runs({{0, 20}, {1, 20}}), {{1, 20}, {2, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, because speech heard earlier decides which slots are trusted.
        LineRig rig;
        for (int slot : c.warmSlots) {
            rig.warm(slot);
        }
        // Read after the warm-up, which has already moved the position on: two warmed slots put
        // the start at frame 60.
        const std::int64_t start = rig.laid * kFrame;
        const auto segments = rig.say(c.labels);
        ASSERT_EQ(segments.size(), c.expected.size());
        std::int64_t at = start;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].speaker, c.expected[i].first);
            // Each segment must begin where the last one ended, so gaps and overlaps fail as well
            // as wrong lengths.
            EXPECT_EQ(segments[i].start, at);
            at += c.expected[i].second * kFrame;
            EXPECT_EQ(segments[i].end, at);
        }
    }
}

TEST(LineSpeakers, QuietLinesGoToTheStrongestSlotOrToNobody) {
    LineRig rig;
    const auto faint =
        rig.sayFrames(framesOf(20, 4, [](int, int s) { return s == 2 ? 0.3F : 0.01F; }), 20);
    // At 0.3 slot index 2 is weak but clearly ahead of the others, and it gets the whole line.
    EXPECT_EQ(faint, (std::vector<Segment>{{0, 20 * kFrame, 3}}));
    const auto silent = rig.sayFrames(framesOf(20, 4, [](int, int) { return 0.001F; }), 20);
    EXPECT_TRUE(silent.empty());
    EXPECT_EQ(rig.log.last(), "[speaker] 1.6s line: no speaker activity");
}

TEST(LineSpeakers, SlotsAreAnnouncedProvisionalThenConfirmedThenReady) {
    LineRig rig;
    using E = LineRig::Event;
    (void)rig.say(std::vector<int>(25, 0)); // 2 s
    // 25 frames are 2 s. The totals carry over from line to line, so the later steps reach 6 s and
    // 12 s for this slot.
    EXPECT_EQ(rig.events, (std::vector<E>{{'P', 1, 1}}));
    (void)rig.say(std::vector<int>(50, 0)); // 6 s
    EXPECT_EQ(rig.events.back(), (E{'C', 1, 0}));
    (void)rig.say(std::vector<int>(25, 1)); // a second voice while slot 1 is confirmed
    EXPECT_EQ(rig.events.back(), (E{'P', 2, 1}));
    (void)rig.say(std::vector<int>(75, 0)); // 12 s
    EXPECT_EQ(rig.events.back(), (E{'R', 1, 0}));
    (void)rig.say(std::vector<int>(100, 2)); // 8 s at once: confirmed without a report
    // Still the four events from before: provisional, confirmed, provisional, ready. The third
    // speaker added none.
    EXPECT_EQ(rig.events.size(), 4U);
    // 25, 50 and 75 frames make 150, and 150 times 0.08 s is 12 s.
    EXPECT_DOUBLE_EQ(rig.diarizer->speechSeconds(1), 12.0);
    EXPECT_DOUBLE_EQ(rig.diarizer->speechSeconds(3), 8.0);
    // A number without any speech gives zero rather than an error.
    EXPECT_EQ(rig.diarizer->speechSeconds(5), 0);
    EXPECT_EQ(rig.diarizer->activeSlotCount(), 3U);
    EXPECT_EQ(rig.log.last(), "[speaker] 8.0s → S3 100% of 2");
}

TEST(LineSpeakers, OverlappingSpeechGoesToTheStrongerSlotAndTiesToTheLowerOne) {
    LineRig rig;
    rig.warm(1);
    rig.warm(2);
    // Slots 1 and 2 both speak: 2 is stronger for 15 frames, then they are level for 15.
    const auto segments = rig.sayFrames(framesOf(30, 4,
                                                 [](int f, int s) {
                                                     if (s == 1) {
                                                         return 0.7F;
                                                     }
                                                     if (s == 2) {
                                                         return f < 15 ? 0.9F : 0.7F;
                                                     }
                                                     return 0.0F;
                                                 }),
                                        30);
    // The two warm-ups of 30 frames come first, so the line starts at frame 60.
    const std::int64_t start = 60 * kFrame;
    EXPECT_EQ(segments, (std::vector<Segment>{{start, start + 15 * kFrame, 3},
                                              {start + 15 * kFrame, start + 30 * kFrame, 2}}));
}

TEST(LineSpeakers, NoAnswerForFramesAlreadyTrimmedFromTheStore) {
    LineRig rig;
    // 2700 frames are 216 s, more than the store keeps. The oldest are gone, while frames 2600 to
    // 2612 can still be asked for.
    rig.feed(labelled(std::vector<int>(2700, 0)));
    EXPECT_TRUE(rig.diarizer->lineSpeakers(0, 16000).empty());
    EXPECT_EQ(rig.diarizer->lineSpeakers(2600 * kFrame, 2613 * kFrame),
              (std::vector<Segment>{{2600 * kFrame, 2613 * kFrame, 1}}));
}

TEST(LineSpeakers, NoAnswerWhenANewStreamBeginsDuringTheWait) {
    LineRig rig;
    rig.feed(labelled(std::vector<int>(3, 0)));
    // While the line waits for its frames 3 to 9, a new session starts and its model
    // finalizes twenty frames of another voice: they are not this line's frames.
    bool restarted = false;
    rig.clock->onSleep = [&] {
        // The hook runs at each poll, but the restart must happen once; exchange returns the old
        // value and sets the flag in one step.
        if (!std::exchange(restarted, true)) {
            rig.diarizer->reset();
            rig.feed(labelled(std::vector<int>(20, 1)));
        }
    };
    // The new frames would fill the requested range by number, so having enough frames is not a
    // sufficient test: the wait must also notice that the stream has changed.
    EXPECT_TRUE(rig.diarizer->lineSpeakers(0, 10 * kFrame).empty());
    EXPECT_TRUE(restarted);
    // Slots become active through answered lines, not through frames arriving, so the other voice
    // leaves no trace here.
    EXPECT_EQ(rig.diarizer->activeSlotCount(), 0U);
    EXPECT_EQ(rig.diarizer->takeStats().lines, 1);
}

TEST(LineSpeakers, NoAnswerWhileOverloadedOrForALineBeforeTheStream) {
    LineRig rig;
    rig.feed(labelled(std::vector<int>(20, 0)));
    rig.diarizer->reset();
    EXPECT_TRUE(rig.diarizer->lineSpeakers(0, 8000).empty());
    // Such a line can never be filled, so it is turned away without a single poll, yet it still
    // counts as a line.
    EXPECT_EQ(rig.clock->slept(), 0ns);
    EXPECT_EQ(rig.diarizer->takeStats().lines, 1);
}

} // namespace
} // namespace corvela::diarizer_test
