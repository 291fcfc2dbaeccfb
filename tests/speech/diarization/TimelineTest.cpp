/*
 * Checks how a timeline turns activity values per frame and slot into segments, and the arithmetic
 * on configs and segments beneath that. The finalized matrix given to addPredictions moves the
 * builder forward for good, while the tentative one is worked out on top of it and replaced by the
 * next call. A closed run may be held back for a while, because padding or a following run could
 * still join it to the next; only then does it come out as finalized. Segment extents are
 * half-open, so an end frame is one past the last frame covered. Further cases cover the window of
 * stored predictions, rejected input, finalize and rebuild.
 */
#include "diarization/DiarizerTimeline.h"
#include "diarization/DiarizerTimelineError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

namespace pelnor::speech {
namespace {

using Extent = std::tuple<int, std::int64_t, std::int64_t>; // slot, start, end

// Reduces segments to slot, start and end, so that expected lists can be written as literals
// without activity values or ids.
std::vector<Extent> extents(const std::vector<DiarizerSegment>& segments) {
    std::vector<Extent> out;
    for (const auto& s : segments) {
        out.emplace_back(s.speakerIndex, s.startFrame, s.endFrame);
    }
    return out;
}

// A one-slot matrix from per-frame activity: '#' 0.9, '=' exactly 0.5, '.' 0.1, 'n' NaN.
std::vector<float> frames(std::string_view pattern) {
    std::vector<float> out;
    for (char c : pattern) {
        // The value 0.5 lies right on the threshold: it is too low to start a run but high enough
        // to keep one going. NaN fails every ordered comparison and so counts as silence.
        out.push_back(c == '#' ? 0.9F : c == '=' ? 0.5F : c == 'n' ? std::nanf("") : 0.1F);
    }
    return out;
}

DiarizerTimelineConfig oneSlot() {
    return DiarizerTimelineConfig::standard(1, 0.08F);
}

// One row of the table below. Each character of the pattern is a frame, and the expected extents
// have an exclusive end. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores.
struct BuilderCase {
    const char* name;
    DiarizerTimelineConfig config;
    const char* pattern;
    std::vector<Extent> finalized;
};

class BuilderTest : public testing::TestWithParam<BuilderCase> {};

TEST_P(BuilderTest, FinalizedSegmentsOfOneCompleteBlock) {
    const auto& c = GetParam();
    DiarizerTimeline timeline(c.config);
    // A silent tail long enough to release any held segment.
    auto values = frames(std::string(c.pattern) + "..........");
    const auto update = timeline.addPredictions(values, {});
    EXPECT_EQ(extents(update.finalizedSegments), c.finalized);
    EXPECT_TRUE(update.tentativeSegments.empty());
}

// Gives a changed copy of the one-slot config, so that a table row shows just the settings it
// depends on.
DiarizerTimelineConfig with(auto change) {
    auto config = DiarizerTimelineConfig::standard(1, 0.08F);
    change(config);
    return config;
}

// A gap as long as minFramesOff still merges: "##..##" with 2 gives 0 to 6, while three silent
// frames split it. A run as long as minFramesOn is kept. Onset padding isn't cut off at frame 0,
// so a start of -2 is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuilderTest,
    testing::Values(
        BuilderCase{"HalfDoesNotStartARun", oneSlot(), "..=..", {}},
        BuilderCase{"HalfKeepsARunGoing", oneSlot(), ".#=#.", {{0, 1, 4}}},
        BuilderCase{"OneFrame", oneSlot(), "..#..", {{0, 2, 3}}},
        BuilderCase{"NaNIsSilence", oneSlot(), ".##n#.", {{0, 1, 3}, {0, 4, 5}}},
        BuilderCase{"TwoFramesBelowMinimum", with([](auto& c) { c.minFramesOn = 3; }), ".##..", {}},
        BuilderCase{
            "ThreeFramesAtMinimum", with([](auto& c) { c.minFramesOn = 3; }), ".###.", {{0, 1, 4}}},
        BuilderCase{
            "GapOfTwoMerges", with([](auto& c) { c.minFramesOff = 2; }), "##..##", {{0, 0, 6}}},
        BuilderCase{"GapOfThreeSplits",
                    with([](auto& c) { c.minFramesOff = 2; }),
                    "##...##",
                    {{0, 0, 2}, {0, 5, 7}}},
        BuilderCase{"OnsetPadBeforeFrameZero",
                    with([](auto& c) { c.onsetPadFrames = 2; }),
                    "##.",
                    {{0, -2, 2}}},
        BuilderCase{"OffsetPad", with([](auto& c) { c.offsetPadFrames = 1; }), ".#..", {{0, 1, 3}}},
        BuilderCase{"ShortRunInsideMergeKeepsHeldSegment",
                    with([](auto& c) {
                        // The run 0 to 2 is held when frame 4 becomes active after a gap of two.
                        // That gap would allow a merge, but a single frame is shorter than
                        // minFramesOn, so it is discarded and the held segment must keep its end
                        // at 2.
                        c.minFramesOn = 2;
                        c.minFramesOff = 2;
                    }),
                    "##..#...",
                    {{0, 0, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Timeline, MergedSegmentAveragesActiveFramesOnly) {
    auto config = with([](auto& c) { c.minFramesOff = 2; });
    DiarizerTimeline timeline(config);
    const auto update =
        timeline.addPredictions({0.9F, 0.7F, 0.1F, 0.1F, 0.8F, 0.1F, 0.1F, 0.1F, 0.1F}, {});
    ASSERT_EQ(update.finalizedSegments.size(), 1U);
    // The segment spans five frames, but the two in the gap don't count: 2.4 / 3 is 0.8, whereas
    // averaging over the whole span would give 0.52.
    EXPECT_FLOAT_EQ(update.finalizedSegments[0].activity, (0.9F + 0.7F + 0.8F) / 3);
}

TEST(Timeline, LogitActivityClampsBothEnds) {
    auto config = with([](auto& c) { c.activityType = DiarizerActivityType::logits; });
    EXPECT_EQ(evaluationFunction(config.activityType, 0.5F), 0.0F);
    // The logit is log(p / (1 - p)), which has no finite value at or beyond 0 and 1. Inputs are
    // therefore clamped to the range from 1e-6 to 0.999999.
    EXPECT_EQ(evaluationFunction(config.activityType, 1.5F),
              evaluationFunction(config.activityType, 0.999999F));
    EXPECT_EQ(evaluationFunction(config.activityType, -1.0F),
              evaluationFunction(config.activityType, 1e-6F));
    // A NaN passed through would spoil the activity sum of a whole run.
    EXPECT_FALSE(std::isnan(evaluationFunction(config.activityType, std::nanf(""))));
    // A value above 1 starts a run; its activity is the clamped logit.
    DiarizerTimeline timeline(config);
    const auto update = timeline.addPredictions({2.0F, 0.0F}, {});
    ASSERT_EQ(update.finalizedSegments.size(), 1U);
    EXPECT_FLOAT_EQ(update.finalizedSegments[0].activity, std::log(0.999999F / (1 - 0.999999F)));
}

TEST(Timeline, OpenRunIsTentativeUntilItClosesAndCannotMerge) {
    auto config = DiarizerTimelineConfig::standard(2, 0.08F);
    config.offsetPadFrames = 1;
    DiarizerTimeline timeline(config);

    // Slot 1 starts speaking at frame 1 and is still speaking at the end of the tentative part.
    auto first = timeline.addPredictions({0.1F, 0.1F, 0.1F, 0.9F}, {0.1F, 0.9F, 0.1F, 0.9F});
    EXPECT_TRUE(first.finalizedSegments.empty());
    EXPECT_EQ(extents(first.tentativeSegments), (std::vector<Extent>{{1, 1, 5}}));
    EXPECT_EQ(timeline.speakers().at(1)->tentativeSegmentCount(), 1U);

    // The tentative frames were predicted again: the run ends at frame 3.
    auto second = timeline.addPredictions({0.1F, 0.9F, 0.1F, 0.1F}, {});
    EXPECT_TRUE(second.finalizedSegments.empty()); // the held end 4 is not below the bound 3
    EXPECT_EQ(extents(second.tentativeSegments), (std::vector<Extent>{{1, 1, 4}}));

    auto third = timeline.addPredictions({0.1F, 0.1F, 0.1F, 0.1F}, {});
    // Two more silent frames bring the finalized count to 6. The bound moves past the held end 4,
    // and the same extent comes out as finalized.
    EXPECT_EQ(extents(third.finalizedSegments), (std::vector<Extent>{{1, 1, 4}}));
    EXPECT_TRUE(third.tentativeSegments.empty());
    const auto speaker = timeline.speakers().at(1);
    EXPECT_EQ(speaker->finalizedSegmentCount(), 1U);
    EXPECT_EQ(speaker->tentativeSegmentCount(), 0U);
    EXPECT_EQ(timeline.numFinalizedFrames(), 6);
}

TEST(Timeline, EmptyUpdateStillFlushesHeldAndOpenState) {
    auto config = with([](auto& c) { c.minFramesOff = 5; });
    DiarizerTimeline timeline(config);
    (void)timeline.addPredictions(frames("#.#"), {});
    const auto update = timeline.addPredictions({}, {});
    EXPECT_TRUE(update.finalizedSegments.empty());
    // The call brings no frames, yet the pending state is reported again. The one-frame gap is
    // within minFramesOff, so the held segment 0 to 1 and the open run at frame 2 appear as a
    // single extent.
    EXPECT_EQ(extents(update.tentativeSegments), (std::vector<Extent>{{0, 0, 3}}));
}

TEST(Timeline, RetainedWindowAndLookups) {
    auto config = DiarizerTimelineConfig::standard(4, 0.08F);
    config.maxStoredFrames = 5;
    DiarizerTimeline timeline(config);
    std::vector<float> values;
    for (int f = 0; f < 12; ++f) {
        for (int s = 0; s < 4; ++s) {
            // Each value encodes its place: 11.2 is frame 11, slot 2. A lookup that reads the
            // wrong row or column shows up at once.
            values.push_back(static_cast<float>(f) + 0.1F * static_cast<float>(s));
        }
    }
    (void)timeline.addPredictions(values, {0.25F, 0.5F, 0.75F, 1.0F});
    EXPECT_EQ(timeline.numFinalizedFrames(), 12);
    // Five frames of four slots remain, frames 7 to 11. Lookups still take frame numbers counted
    // from the start of the stream, so frame 7 is now row 0.
    ASSERT_EQ(timeline.finalizedPredictions().size(), 20U);
    EXPECT_FLOAT_EQ(timeline.finalizedPredictions().front(), 7.0F);
    EXPECT_FLOAT_EQ(timeline.probability(2, 11), 11.2F);
    EXPECT_FLOAT_EQ(timeline.probability(0, 7), 7.0F);
    EXPECT_FLOAT_EQ(timeline.tentativeProbability(3, 12), 1.0F);
    EXPECT_EQ(timeline.numFrames(), 13);
    // Outside what is held: NaN, never a read before or after the matrix.
    for (auto [speaker, frame] :
         std::vector<std::pair<int, int>>{{0, 12}, {0, 6}, {0, -1}, {4, 8}, {-1, 8}}) {
        EXPECT_TRUE(std::isnan(timeline.probability(speaker, frame))) << speaker << "," << frame;
    }
    EXPECT_TRUE(std::isnan(timeline.tentativeProbability(0, 11)));
    EXPECT_TRUE(std::isnan(timeline.tentativeProbability(0, 13)));

    DiarizerChunkResult chunk(0, {0.5F, 0.6F}, 1, {0.7F, 0.8F}, 1);
    EXPECT_FLOAT_EQ(chunk.tentativeProbability(1, 0, 2), 0.8F);
    // A chunk result answers 0 for a place outside its values, unlike the timeline, which answers
    // NaN.
    EXPECT_EQ(chunk.probability(0, 1, 2), 0.0F);
    EXPECT_EQ(chunk.probability(2, 0, 2), 0.0F);
    EXPECT_EQ(chunk.probability(-1, 0, 2), 0.0F);
    // Count fields that claim more than the values hold.
    EXPECT_EQ(DiarizerChunkResult(0, {0.5F}, 3, {}, 0).probability(0, 2, 1), 0.0F);
}

TEST(Timeline, ZeroWindowKeepsNoPredictionsButBuildsSegments) {
    auto config = oneSlot();
    config.maxStoredFrames = 0;
    DiarizerTimeline timeline(config);
    const auto update = timeline.addPredictions(frames(".#."), frames("##"));
    EXPECT_TRUE(timeline.finalizedPredictions().empty());
    // Segments come from the builder and not from the stored matrix, so a window of zero doesn't
    // stop them.
    EXPECT_EQ(update.finalizedSegments.size(), 1U);
    timeline.finalize();
    EXPECT_TRUE(timeline.finalizedPredictions().empty());
    // The count still rises from 3 to 5 as the two tentative frames move over, although none of
    // their values are stored.
    EXPECT_EQ(timeline.numFinalizedFrames(), 5);
}

TEST(Timeline, MisalignedMatricesThrowAndChangeNothing) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    (void)timeline.addPredictions({0.9F, 0.1F, 0.1F, 0.1F}, {});
    // The snapshot is taken while the run in slot 0 is open, so the comparison at the end also
    // covers builder state.
    const auto before = timeline.takeSnapshot();
    try {
        (void)timeline.addPredictions(std::vector<float>(10, 0.9F), std::vector<float>(3, 0.9F));
        FAIL() << "no error";
    } catch (const DiarizerTimelineError& error) {
        // Both matrices are misaligned here, 10 and 3 values for four slots; the finalized one is
        // the one reported.
        EXPECT_EQ(error.kind(), DiarizerTimelineError::Kind::misalignedFinalizedPredictions);
        EXPECT_STREQ(error.what(), "The number of finalized predictions (10) isn't a multiple "
                                   "of the speaker count (4).");
    }
    // An empty finalized matrix is aligned, so the tentative one gets the blame. The check must
    // come before rebuild clears anything, or the old state would be lost.
    try {
        (void)timeline.rebuild({}, std::vector<float>(6, 0.9F), true, false);
        FAIL() << "no error";
    } catch (const DiarizerTimelineError& error) {
        EXPECT_STREQ(error.what(), "The number of tentative predictions (6) isn't a multiple "
                                   "of the speaker count (4).");
    }
    EXPECT_THROW((void)DiarizerTimeline::fromAllPredictions(
                     {0.1F}, DiarizerTimelineConfig::sortformerDefault(), true),
                 DiarizerTimelineError);
    EXPECT_EQ(timeline.numFinalizedFrames(), before.numFinalizedFrames);
    EXPECT_EQ(timeline.finalizedPredictions(), before.finalizedPredictions);
    EXPECT_EQ(timeline.takeSnapshot().scratches, before.scratches);
    // Matrix sizes are divided by the speaker count, so a count of zero is refused at
    // construction.
    EXPECT_THROW(
        { DiarizerTimeline zero(DiarizerTimelineConfig::standard(0, 0.08F)); },
        std::invalid_argument);
}

TEST(Timeline, FinalizeMovesTentativeSegmentsAsTheyAre) {
    DiarizerTimeline timeline(oneSlot());
    (void)timeline.addPredictions(frames(".."), frames(".##"));
    timeline.finalize();
    EXPECT_EQ(timeline.numFinalizedFrames(), 5);
    EXPECT_EQ(timeline.numTentativeFrames(), 0);
    const auto speaker = timeline.speakers().at(0);
    const auto segments = speaker->finalizedSegments();
    ASSERT_EQ(segments.size(), 1U);
    EXPECT_EQ(extents(segments), (std::vector<Extent>{{0, 3, 5}}));
    // The segment moves to the finalized list with its flag unchanged. Which list it is in, not
    // isFinalized, tells where it stands.
    EXPECT_FALSE(segments[0].isFinalized);
    EXPECT_FLOAT_EQ(timeline.duration(), 0.4F);
}

TEST(Timeline, RebuildMatchesStreamingAndCompleteFinalizes) {
    const auto values = frames(".##...#..##.");
    DiarizerTimeline streamed(oneSlot());
    std::vector<Extent> streamedSegments;
    // The length must be a multiple of 4, since each step takes four values. Every run here closes
    // inside its block, so the streamed updates already contain all three segments.
    for (std::size_t at = 0; at < values.size(); at += 4) {
        const auto update = streamed.addPredictions(
            std::vector<float>(values.begin() + static_cast<std::ptrdiff_t>(at),
                               values.begin() + static_cast<std::ptrdiff_t>(at + 4)),
            {});
        for (const auto& e : extents(update.finalizedSegments)) {
            streamedSegments.push_back(e);
        }
    }
    const auto whole = DiarizerTimeline::fromAllPredictions(values, oneSlot(), true);
    EXPECT_EQ(extents(whole->speakers().at(0)->finalizedSegments()), streamedSegments);

    // The tail of an incomplete rebuild stays tentative; a complete one moves it over.
    const auto partial =
        DiarizerTimeline::fromPredictions(frames(".#."), frames("##"), oneSlot(), false);
    EXPECT_EQ(partial->speakers().at(0)->tentativeSegmentCount(), 1U);
    EXPECT_EQ(partial->numFinalizedFrames(), 3);
    const auto complete =
        DiarizerTimeline::fromPredictions(frames(".#."), frames("##"), oneSlot(), true);
    // The run 1 to 2 was closed by the finalized frames; the tentative run 3 to 5 joins it when
    // the rebuild is complete.
    EXPECT_EQ(complete->speakers().at(0)->finalizedSegmentCount(), 2U);
    EXPECT_EQ(complete->numFinalizedFrames(), 5);
}

TEST(Timeline, SecondsFieldsRoundHalfAwayFromZero) {
    const auto defaults = DiarizerTimelineConfig::fromSeconds({});
    EXPECT_EQ(defaults.numSpeakers, 1);
    EXPECT_FLOAT_EQ(defaults.frameDurationSeconds, 0.08F);
    // Quarter-second frames make the halves exact.
    auto config = DiarizerTimelineConfig::fromSeconds({.frameDurationSeconds = 0.25F,
                                                       .onsetPadSeconds = 0.375F,
                                                       .minDurationOn = 0.625F,
                                                       .minDurationOff = 0.1F});
    EXPECT_EQ(config.onsetPadFrames, 2); // 1.5
    // Rounding half to even would give 2 here, so this case tells the two rules apart.
    EXPECT_EQ(config.minFramesOn, 3);    // 2.5
    EXPECT_EQ(config.minFramesOff, 0);   // 0.4
    // The config stores whole frames, so reading back gives 3 * 0.25 and not the 0.625 that was
    // passed in.
    EXPECT_FLOAT_EQ(config.minDurationOn(), 0.75F);
    config.setOffsetPadSeconds(-0.375F);
    // Half away from zero takes -1.5 to -2. Negative padding is accepted.
    EXPECT_EQ(config.offsetPadFrames, -2);
    const auto segment = DiarizerSegment::fromTimes(0, -0.375F, 0.625F, true, 0.25F, 1);
    EXPECT_EQ(segment.startFrame, -2);
    EXPECT_EQ(segment.endFrame, 3);
    EXPECT_EQ(segment.speakerLabel(), "Speaker 0");
}

TEST(Segment, AbsorbOverlapAndOrder) {
    DiarizerSegment a(0, 0, 4, true, 0.08F, 1.0F);
    DiarizerSegment b(0, 4, 6, true, 0.08F, 0.4F);
    EXPECT_TRUE(a.overlaps(b)); // touching
    EXPECT_FALSE(a.overlaps(DiarizerSegment(0, 5, 6, true, 0.08F, 0)));
    a.absorb(b);
    EXPECT_EQ(a.startFrame, 0);
    EXPECT_EQ(a.endFrame, 6);
    // Activity is weighted by length: 4 frames at 1.0 and 2 at 0.4 give 0.8.
    EXPECT_FLOAT_EQ(a.activity, (4 * 1.0F + 2 * 0.4F) / 6);
    DiarizerSegment empty(1, 3, 3, true, 0.08F, 0.5F);
    empty.absorb(DiarizerSegment(1, 3, 3, true, 0.08F, 0.7F));
    // Two segments without frames have a total weight of 0. The result is set to 0 where a plain
    // division would give NaN.
    EXPECT_EQ(empty.activity, 0.0F);
    // Equality looks at slot and extent only: the flag, frame duration, activity and id all differ
    // here.
    EXPECT_EQ(a, DiarizerSegment(0, 0, 6, false, 0.1F, 0.0F));
    EXPECT_NE(a.id, DiarizerSegment(0, 0, 6, false, 0.1F, 0.0F).id);
    // With equal starts the earlier end comes first, even from a higher slot. The slot decides
    // only between equal extents.
    EXPECT_LT(DiarizerSegment(1, 0, 4, true, 0.08F, 0), DiarizerSegment(0, 0, 5, true, 0.08F, 0));
    EXPECT_LT(DiarizerSegment(0, 0, 5, true, 0.08F, 0), DiarizerSegment(1, 0, 5, true, 0.08F, 0));
}

} // namespace
} // namespace pelnor::speech
