/*
 * Checks how a timeline keeps its speakers while predictions turn into segments: adding, renaming,
 * replacing and removing them, and taking them through snapshot, rollback, restore and reset.
 * Predictions enter through addPredictions as a finalized and a tentative matrix with one row of
 * four slots per frame, and the timeline updates its speaker objects in place. Those objects are
 * shared pointers, so the tests hold on to one and compare pointers or ids to tell a changed
 * speaker from a new one. A run that is still open belongs to the builder state as well as to the
 * speaker, and many cases here turn on keeping the two in step.
 */
#include "diarization/DiarizerTimeline.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace pelnor::speech {
namespace {

// Frames where only slot `slot` of 4 is active (0.9), the rest 0.1.
std::vector<float> active(int slot, int frameCount) {
    std::vector<float> values(static_cast<std::size_t>(frameCount) * 4, 0.1F);
    for (int f = 0; f < frameCount; ++f) {
        // The matrix is stored frame by frame, so slot s of frame f is at f * 4 + s. For slot 2
        // and 3 frames the raised values are at 2, 6 and 10.
        values[static_cast<std::size_t>(f * 4 + slot)] = 0.9F;
    }
    return values;
}

std::vector<float> silent(int frameCount) {
    return std::vector<float>(static_cast<std::size_t>(frameCount) * 4, 0.1F);
}

// Joins two matrices in time: the frames of b follow those of a. Both must have the same row
// width.
std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TimelineSpeakers, UpsertByNameChoosesTheLowestFreeSlot) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    const auto alice = timeline.upsertSpeaker("Alice", std::nullopt);
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->index(), 0);
    EXPECT_EQ(timeline.upsertSpeaker("Bob", std::nullopt)->index(), 1);
    // Valid slots are 0 to 3. An index outside them gives null instead of an exception, and the
    // size check below shows that nothing was stored.
    EXPECT_FALSE(timeline.upsertSpeaker("Out", 4));
    EXPECT_FALSE(timeline.upsertSpeaker("Out", -1));
    EXPECT_EQ(timeline.speakers().size(), 2U);
    (void)timeline.upsertSpeaker("C", 2);
    (void)timeline.upsertSpeaker("D", 3);
    EXPECT_FALSE(timeline.upsertSpeaker("Full", std::nullopt));
    // The same slot again renames the existing object; no name clears it.
    EXPECT_EQ(timeline.upsertSpeaker(std::nullopt, 0), alice);
    EXPECT_EQ(alice->name(), std::nullopt);
    EXPECT_EQ(alice->description(), "Speaker 0");
}

TEST(TimelineSpeakers, RenameByIndexKeepsSegments) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    (void)timeline.addPredictions(active(2, 3) + silent(1), {});
    (void)timeline.upsertSpeaker("Carol", 2);
    // The three active frames closed a segment in slot 2 before either call. Setting a name and
    // clearing it again must leave that segment alone.
    const auto speaker = timeline.upsertSpeaker(std::nullopt, 2);
    EXPECT_EQ(speaker->name(), std::nullopt);
    EXPECT_EQ(speaker->finalizedSegmentCount(), 1U);
}

TEST(TimelineSpeakers, RollbackKeepingSpeakersKeepsNamesAndLaterSpeakers) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    (void)timeline.addPredictions(active(0, 2), silent(1));
    const auto first = timeline.speakers().at(0);
    // At this point two frames are finalized and the run in slot 0 is still open, so its segment
    // is tentative. Both rollbacks below return to this state.
    const auto snapshot = timeline.takeSnapshot();

    first->rename("Renamed");
    (void)timeline.addPredictions(silent(1), {});
    (void)timeline.addPredictions(active(0, 2), active(1, 2));
    const auto later = timeline.upsertSpeaker("Later", 3);
    // The silent frame closed the first run as frames 0 to 2; the second run is still open and
    // doesn't count here.
    EXPECT_EQ(first->finalizedSegmentCount(), 1U);

    // With true, names and speakers added since the snapshot stay, while segments and frame counts
    // go back.
    timeline.rollback(snapshot, true);
    EXPECT_EQ(timeline.speakers().at(0), first); // the same object, same id
    EXPECT_EQ(first->name(), "Renamed");
    EXPECT_EQ(first->finalizedSegmentCount(), 0U);
    EXPECT_EQ(first->tentativeSegmentCount(), 1U);
    EXPECT_EQ(timeline.speakers().count(3), 1U);
    EXPECT_EQ(timeline.numFinalizedFrames(), 2);
    // The scratches hold the builder's progress per slot. If they were not restored, the next
    // predictions would continue the wrong run.
    EXPECT_EQ(timeline.takeSnapshot().scratches, snapshot.scratches);

    // The same snapshot can be applied again. With false, the name returns to the empty one it
    // had, and slots 1 and 3, which the snapshot doesn't know, are gone.
    timeline.rollback(snapshot, false);
    EXPECT_EQ(first->name(), std::nullopt);
    EXPECT_EQ(timeline.speakers().count(1), 0U);
    EXPECT_EQ(timeline.speakers().count(3), 0U);
    EXPECT_EQ(later->name(), "Later"); // a removed speaker object is left as it was
}

TEST(TimelineSpeakers, RestoreFromSnapshotMakesNewObjects) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    (void)timeline.addPredictions(active(1, 2), active(1, 1));
    (void)timeline.upsertSpeaker("Named", 1);
    const auto snapshot = timeline.takeSnapshot();

    DiarizerTimeline restored(snapshot, DiarizerTimelineConfig::sortformerDefault());
    const auto copy = restored.speakers().at(1);
    EXPECT_NE(copy->id(), timeline.speakers().at(1)->id());
    EXPECT_EQ(copy->name(), "Named");
    EXPECT_EQ(copy->tentativeSegmentCount(), 1U);
    EXPECT_EQ(restored.numFinalizedFrames(), 2);

    // The restored builder state goes on where the original stood.
    const auto a = timeline.addPredictions(silent(1), {});
    // One silent frame closes the open run in both timelines. Segment equality ignores ids, so
    // results from two separate sets of objects can be compared.
    const auto b = restored.addPredictions(silent(1), {});
    ASSERT_EQ(a.finalizedSegments.size(), 1U);
    ASSERT_EQ(b.finalizedSegments.size(), 1U);
    EXPECT_EQ(a.finalizedSegments[0], b.finalizedSegments[0]);

    auto unstored = DiarizerTimelineConfig::sortformerDefault();
    unstored.storeSegments = false;
    // With segment storage off the restore creates no speakers, yet predictions and the frame
    // count still come over.
    DiarizerTimeline bare(DiarizerTimeline::ConfiguredSnapshot{unstored, snapshot});
    EXPECT_TRUE(bare.speakers().empty());
    EXPECT_EQ(bare.finalizedPredictions(), snapshot.finalizedPredictions);
    EXPECT_EQ(bare.numFinalizedFrames(), 2);

    // The snapshot's matrix has rows of four values. A timeline for two speakers would split them
    // wrongly, so both the constructor and rollback refuse it.
    EXPECT_THROW(
        { DiarizerTimeline wrong(snapshot, DiarizerTimelineConfig::standard(2, 0.08F)); },
        std::invalid_argument);
    DiarizerTimeline two(DiarizerTimelineConfig::standard(2, 0.08F));
    EXPECT_THROW(two.rollback(snapshot, true), std::invalid_argument);
}

TEST(TimelineSpeakers, ResetWithPredicateKeepsChosenSpeakersEmpty) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    (void)timeline.addPredictions(active(0, 2), silent(1));
    (void)timeline.addPredictions(active(1, 2), silent(1));
    (void)timeline.upsertSpeaker("Keep", 1);
    // Only the speaker in slot 1 has a name, so it alone passes the predicate. It keeps its slot
    // but loses its segments, and frame counting starts again at 0.
    timeline.resetKeepingSpeakersWhere(
        [](const DiarizerSpeaker& s) { return s.name().has_value(); });
    const auto speakers = timeline.speakers();
    ASSERT_EQ(speakers.size(), 1U);
    EXPECT_FALSE(speakers.at(1)->hasSegments());
    EXPECT_EQ(timeline.numFrames(), 0);
    EXPECT_TRUE(timeline.finalizedPredictions().empty());
}

TEST(TimelineSpeakers, InstallingASpeakerTransfersTheRunInProgress) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    (void)timeline.addPredictions(active(0, 2), active(0, 1));
    const auto old = timeline.speakers().at(0);
    // Index 9 is no slot of this timeline; installing the speaker overwrites it with the target
    // slot.
    auto enrolled = std::make_shared<DiarizerSpeaker>(Uuid::random(), 9, "Enrolled");
    ASSERT_EQ(timeline.upsertSpeaker(enrolled, 0, true), enrolled);
    EXPECT_EQ(enrolled->index(), 0);
    EXPECT_EQ(enrolled->tentativeSegmentCount(), 1U);
    EXPECT_EQ(old->tentativeSegmentCount(), 0U);
    // The run goes on for the new speaker.
    const auto update = timeline.addPredictions(active(0, 1) + silent(1), {});
    ASSERT_EQ(update.finalizedSegments.size(), 1U);
    // Frames 0 and 1 came before the install and frame 2 after it, so the run spans 0 to 3. The
    // earlier tentative prediction of frame 2 is replaced, not counted twice.
    EXPECT_EQ(update.finalizedSegments[0].startFrame, 0);
    EXPECT_EQ(update.finalizedSegments[0].endFrame, 3);
    EXPECT_EQ(enrolled->finalizedSegmentCount(), 1U);

    // Without a transfer the open run is dropped.
    (void)timeline.addPredictions(active(2, 2), {});
    auto other = std::make_shared<DiarizerSpeaker>(Uuid::random(), 2, "Other");
    (void)timeline.upsertSpeaker(other, 2, false);
    // The install cleared the open run in slot 2, so these silent frames find nothing to close.
    const auto after = timeline.addPredictions(silent(2), {});
    EXPECT_TRUE(after.finalizedSegments.empty());
    EXPECT_FALSE(timeline.upsertSpeaker(std::shared_ptr<DiarizerSpeaker>(), 1, true));
}

TEST(TimelineSpeakers, RemovingDuringARunForgetsIt) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    (void)timeline.addPredictions(active(1, 2), {});
    (void)timeline.addPredictions(silent(1), {});
    (void)timeline.addPredictions(active(1, 1), {});
    // The removed speaker keeps its closed segment, frames 0 to 2. The run opened at frame 3 is
    // lost.
    const auto removed = timeline.removeSpeaker(1, true);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->finalizedSegmentCount(), 1U);
    EXPECT_FALSE(timeline.removeSpeaker(4, true));
    // Still above the onset threshold: a new run starts at the next frame, for a new speaker.
    const auto update = timeline.addPredictions(active(1, 2) + silent(1), {});
    ASSERT_EQ(update.finalizedSegments.size(), 1U);
    EXPECT_EQ(update.finalizedSegments[0].startFrame, 4);
    EXPECT_NE(timeline.speakers().at(1), removed);
}

TEST(TimelineSpeakers, SpeakerListOperations) {
    DiarizerSpeaker speaker(Uuid::random(), 0, std::nullopt);
    speaker.append(DiarizerSegment(0, 0, 2, true, 0.5F, 1));
    speaker.append(DiarizerSegment(0, 3, 4, false, 0.5F, 1));
    // Two finalized frames and one tentative frame at 0.5 s each give 1.5 s, so the duration
    // counts both kinds.
    EXPECT_FLOAT_EQ(speaker.speechDuration(), 1.5F);
    EXPECT_EQ(speaker.numTentativeSpeechFrames(), 1);
    EXPECT_FALSE(speaker.popLastIf([](const DiarizerSegment&) { return false; }));
    EXPECT_EQ(speaker.segmentCount(), 2U);
    // The predicate has to run before anything is taken out, so that an exception from it leaves
    // the list whole.
    EXPECT_THROW(
        speaker.popLastIf([](const DiarizerSegment&) -> bool { throw std::runtime_error("x"); }),
        std::runtime_error);
    EXPECT_EQ(speaker.segmentCount(), 2U);
    // The tentative segment is last in order and is popped before the finalized one. An empty
    // speaker gives an empty result.
    EXPECT_EQ(speaker.popLast()->startFrame, 3);
    EXPECT_EQ(speaker.popLast()->startFrame, 0);
    EXPECT_FALSE(speaker.popLast());
}

} // namespace
} // namespace pelnor::speech
