/*
 * Drives SortformerDiarizer and SortformerModels with a scripted runner that records its inputs,
 * so chunking, state and logging can be checked exactly. Audio goes through addAudio() or
 * process(), becomes mel frames, and is run as soon as a chunk has its right context; the
 * resulting probabilities land in a timeline that callers share. finalizeSession() flushes the
 * rest and closes the session until reset(), while processComplete() handles a whole recording in
 * one call. Enrollment uses the same model path but leaves only the streaming state and a named
 * slot behind.
 */
#include "diarization/SortformerDiarizer.h"
#include "../hub/CapturedLog.h"
#include "FakeModelRunner.h"
#include "Noise.h"
#include "diarization/SortformerError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelnor::speech {
namespace {

using test::FakeModelRunner;

// Answers like the standard Sortformer model: probabilities for the given cache and FIFO
// frames and the 14 chunk frames (slot 0 at `slotZero`), 14 embeddings, (length + 7) / 8
// valid frames. Fails on the calls listed.
std::shared_ptr<FakeModelRunner> fakeSortformer(std::vector<int> failing = {},
                                                float slotZero = 0.9F) {
    // The captures are copies, since the lambda outlives this function. Calls are counted from 0,
    // so a failing list of {1} hits the second chunk.
    return std::make_shared<FakeModelRunner>([=](const ModelRunner::Tensors& in, int call) {
        if (std::find(failing.begin(), failing.end(), call) != failing.end()) {
            throw std::runtime_error("device lost");
        }
        // The predictions cover the frames the lengths declare, not the full size of the padded
        // cache and FIFO tensors. With 6 FIFO frames and an empty cache that is 6 + 14 = 20.
        const int frames = in.at("spkcache_lengths").ints[0] + in.at("fifo_lengths").ints[0] + 14;
        ModelTensor preds = ModelTensor::zeros({1, frames, 4});
        for (int f = 0; f < frames; ++f) {
            preds.floats[static_cast<std::size_t>(f * 4)] = slotZero;
        }
        ModelTensor lengths = ModelTensor::int32Zeros({1});
        // Rounds up to whole encoder frames: 104 mel frames give 13, 112 give 14 and 5 give 1.
        lengths.ints[0] = (in.at("chunk_lengths").ints[0] + 7) / 8;
        return ModelRunner::Tensors{{"speaker_preds", preds},
                                    {"chunk_pre_encoder_embs", ModelTensor::zeros({1, 14, 512})},
                                    {"chunk_pre_encoder_lengths", lengths}};
    });
}

std::unique_ptr<SortformerDiarizer> diarizerWith(std::shared_ptr<ModelRunner> runner) {
    // The timeline config asks for one speaker on purpose; a test below checks that the diarizer
    // puts its own slot count in its place.
    auto diarizer = std::make_unique<SortformerDiarizer>(
        SortformerConfig::standard(), DiarizerTimelineConfig::standard(1, 0.08F));
    diarizer->initialize(SortformerModels(SortformerConfig::standard(), std::move(runner), 0));
    return diarizer;
}

std::vector<float> noise(std::size_t count) {
    return pelnor::test::noise(count, 12345, 0.3F);
}

TEST(SortformerDiarizer, ChunksWaitForTheirRightContext) {
    auto runner = fakeSortformer();
    auto diarizer = diarizerWith(runner);
    EXPECT_EQ(diarizer->timeline()->speakerCapacity(), 4); // the config's slot count wins
    // 16680 samples are the least that completes the first chunk. Each later one needs 7680 more,
    // which is 6 model frames × 0.08 s × 16000.
    const auto audio = noise(16680 + 7680);
    EXPECT_FALSE(diarizer->process(std::span(audio).first(16679), std::nullopt));
    const auto first = diarizer->process(std::span(audio).subspan(16679, 1), std::nullopt);
    ASSERT_TRUE(first);
    // The first chunk has no left context: 13 frames are 6 core frames, final at once, and 7 of
    // right context, which stay tentative until the next chunk covers them.
    EXPECT_EQ(first->chunkResult.finalizedFrameCount, 6);
    EXPECT_EQ(first->chunkResult.tentativeFrameCount, 7);
    ASSERT_EQ(runner->calls.size(), 1U);
    EXPECT_EQ(runner->calls[0].at("chunk_lengths").ints[0], 104);

    // One sample short again, to show that the threshold also holds between chunks.
    EXPECT_FALSE(diarizer->process(std::span(audio).subspan(16680, 7679), std::nullopt));
    const auto second = diarizer->process(std::span(audio).subspan(16680 + 7679), std::nullopt);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->chunkResult.startFrame, 6);
    // Now one left context frame is there as well: (1 + 6 + 7) × 8 = 112 mel frames. The 6 core
    // frames of the first chunk have moved into the FIFO.
    EXPECT_EQ(runner->calls[1].at("chunk_lengths").ints[0], 112);
    EXPECT_EQ(runner->calls[1].at("fifo_lengths").ints[0], 6);
    EXPECT_EQ(diarizer->numFramesProcessed(), 12);
    // The frame length is stored as a float, so the expected rate widens the same float. 1.0 /
    // 0.08 in double differs by more than EXPECT_DOUBLE_EQ accepts.
    EXPECT_DOUBLE_EQ(*diarizer->modelFrameHz(), 1.0 / static_cast<double>(0.08F));
}

TEST(SortformerDiarizer, AFailedChunkKeepsLaterFramesInPlace) {
    auto diarizer = diarizerWith(fakeSortformer({1}));
    // Enough audio for exactly four chunks, queued first so that a single process() call meets the
    // failure with work still waiting.
    const auto audio = noise(16680 + 3 * 7680);
    diarizer->addAudio(audio, std::nullopt);
    try {
        (void)diarizer->process();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        // The runner's own exception comes through unchanged, not wrapped in a SortformerError.
        EXPECT_STREQ(error.what(), "device lost");
    }
    // Chunk 0 went through, chunk 1 failed and left six silent frames; chunk 2 and 3 were not
    // run in that call.
    const auto timeline = diarizer->timeline();
    EXPECT_EQ(diarizer->numFramesProcessed(), 12);
    EXPECT_EQ(timeline->numFinalizedFrames(), 12);
    // Frame 5 is the last one of chunk 0 and frame 6 the first one of the failed chunk. Without
    // the silent filler, later speech would move 6 × 0.08 = 0.48 s towards the start.
    EXPECT_FLOAT_EQ(timeline->probability(0, 5), 0.9F);
    EXPECT_FLOAT_EQ(timeline->probability(0, 6), 0.0F);

    const auto next = diarizer->process();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->chunkResult.startFrame, 12);
    // The timeline fetched before this call shows the new frames too, because it is shared and not
    // a snapshot. Chunks 2 and 3 add 2 × 6 frames to the 12.
    EXPECT_EQ(timeline->numFinalizedFrames(), 24);
    EXPECT_FLOAT_EQ(timeline->probability(0, 12), 0.9F);
}

TEST(SortformerDiarizer, LifecycleWithoutModelsAfterFinalizeAndAfterReset) {
    SortformerDiarizer bare(SortformerConfig::standard(),
                            DiarizerTimelineConfig::sortformerDefault());
    // Audio is accepted before models are there; only running or finalizing needs them.
    bare.addAudio(noise(20000), std::nullopt);
    EXPECT_FALSE(bare.isAvailable());
    EXPECT_THROW((void)bare.process(), SortformerError);
    EXPECT_THROW((void)bare.finalizeSession(), SortformerError);

    pelnor::speech::test::CapturedLog log;
    auto diarizer = diarizerWith(fakeSortformer());
    // Finalizing closes the session even when there was no audio, and a second call is harmless
    // and returns nothing again.
    EXPECT_FALSE(diarizer->finalizeSession()); // nothing was added
    EXPECT_FALSE(diarizer->finalizeSession());
    diarizer->addAudio(noise(100), std::nullopt);
    // Audio passed to process() is ignored in the same way as audio passed to addAudio().
    EXPECT_FALSE(diarizer->process(noise(100), std::nullopt));
    int warnings = 0;
    for (const auto& line : log.lines()) {
        warnings += line.message ==
                    "Audio added after finalizeSession is ignored; call reset() to start a new "
                    "session";
    }
    // Two rejected additions give one line, so a caller that keeps on streaming does not flood the
    // log.
    EXPECT_EQ(warnings, 1);

    diarizer->reset();
    EXPECT_EQ(diarizer->numFramesProcessed(), 0);
    // reset() opens the session again and keeps the models, so the first chunk runs without
    // another initialize().
    EXPECT_TRUE(diarizer->process(noise(16680), std::nullopt));
    diarizer->cleanup();
    // cleanup() lets go of the models, which puts the diarizer back to where a call without models
    // throws.
    EXPECT_THROW((void)diarizer->process(), SortformerError);
}

TEST(SortformerDiarizer, FinalizeTurnsThePartialChunkAndTentativeFramesFinal) {
    auto diarizer = diarizerWith(fakeSortformer());
    diarizer->addAudio(noise(40000), std::nullopt); // 2.5 s
    // 16680 + 3 × 7680 = 39720 samples fit into 40000, so four chunks run here and 24 frames are
    // final before the session ends.
    const auto streamed = diarizer->process();
    ASSERT_TRUE(streamed);
    const auto streamedFrames = diarizer->numFramesProcessed();
    const auto update = diarizer->finalizeSession();
    ASSERT_TRUE(update);
    const auto timeline = diarizer->timeline();
    // 2.5 s is 31.25 model frames; every one of them is final now.
    EXPECT_GT(diarizer->numFramesProcessed(), streamedFrames);
    // After finalizing, the diarizer's frame counter and the timeline must agree, or the times of
    // later results would drift.
    EXPECT_EQ(timeline->numFinalizedFrames(), diarizer->numFramesProcessed());
    EXPECT_GE(timeline->numFinalizedFrames(), 31);
    EXPECT_LE(timeline->numFinalizedFrames(), 33);
    EXPECT_EQ(timeline->numTentativeFrames(), 0);
    // Slot 0 speaks throughout, so the border between streamed and flushed frames must not split
    // the segment.
    EXPECT_EQ(timeline->speakers().at(0)->finalizedSegmentCount(), 1U);
}

TEST(SortformerDiarizer, TheSameMelFramesForAnySplitOfTheAudio) {
    const auto onceRunner = fakeSortformer();
    const auto piecesRunner = fakeSortformer();
    auto once = diarizerWith(onceRunner);
    auto pieces = diarizerWith(piecesRunner);
    const auto audio = noise(4000 * 6);
    once->addAudio(audio, std::nullopt);
    // 1000 is no multiple of the 160 samples between mel frames, so the cuts fall inside a step
    // and the leftover samples have to be carried over.
    for (std::size_t at = 0; at < audio.size(); at += 1000) {
        pieces->addAudio(std::span(audio).subspan(at, 1000), std::nullopt);
    }
    (void)once->finalizeSession();
    (void)pieces->finalizeSession();
    ASSERT_EQ(onceRunner->calls.size(), piecesRunner->calls.size());
    for (std::size_t i = 0; i < onceRunner->calls.size(); ++i) {
        // Compared bit for bit with no tolerance: the split must not change even the rounding.
        EXPECT_EQ(onceRunner->calls[i].at("chunk").floats,
                  piecesRunner->calls[i].at("chunk").floats)
            << "chunk " << i;
    }
}

TEST(SortformerDiarizer, OtherRatesAreResampledAndBadSamplesAreSilence) {
    auto runner = fakeSortformer();
    auto diarizer = diarizerWith(runner);
    // 50340 samples at 48 kHz are 16780 at 16 kHz, just over the 16680 of a first chunk. Taken as
    // 16 kHz they would fill five, since 16680 + 4 × 7680 = 47400.
    diarizer->addAudio(noise(3 * 16680 + 300), 48000.0);
    const auto update = diarizer->process();
    ASSERT_TRUE(update); // about 16,780 samples at 16 kHz: one chunk, not five
    EXPECT_EQ(update->chunkResult.finalizedFrameCount, 6);
    // A rate of zero leaves no ratio to resample with, so it is refused before any audio is
    // stored.
    EXPECT_THROW(diarizer->addAudio(noise(10), 0.0), std::runtime_error);

    // Exactly one chunk of nothing but bad samples. A single NaN left in would spread through the
    // transform to all mel values of its frame.
    std::vector<float> bad(16680, std::nanf(""));
    bad[5] = std::numeric_limits<float>::infinity();
    // Non-finite samples become silence: every mel value stays finite.
    auto cleanRunner = fakeSortformer();
    auto checked = diarizerWith(cleanRunner);
    EXPECT_TRUE(checked->process(bad, std::nullopt));
    ASSERT_EQ(cleanRunner->calls.size(), 1U);
    for (float v : cleanRunner->calls[0].at("chunk").floats) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

int countLines(const pelnor::speech::test::CapturedLog& log, const std::string& text) {
    int count = 0;
    for (const auto& line : log.lines()) {
        // The whole message must match, not a part of it; the comparison adds 1 or 0.
        count += line.message == text;
    }
    return count;
}

TEST(SortformerEnrollment, NamesTheSlotOfTheVoiceOrSaysWhyNot) {
    pelnor::speech::test::CapturedLog log;
    auto diarizer = diarizerWith(fakeSortformer());
    // Empty audio is reported as missing speech, while audio that is merely too short gets its own
    // message with the required length.
    EXPECT_FALSE(diarizer->enrollSpeaker({}, std::nullopt, "Alice", false));
    EXPECT_EQ(countLines(log, "Failed to enroll speaker named 'Alice' because no speech detected"),
              1);
    // 16000 samples are 1 s, just under the 1.04 s that 13 frames of 0.08 s take.
    EXPECT_FALSE(diarizer->enrollSpeaker(noise(16000), std::nullopt, "Alice", false));
    EXPECT_EQ(countLines(log, "Failed to enroll speaker named 'Alice': not enough audio was "
                              "provided. Please provide at least 1.04 seconds of speech."),
              1);

    const auto alice = diarizer->enrollSpeaker(noise(80000), std::nullopt, "Alice", false);
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->index(), 0);
    EXPECT_EQ(alice->name(), "Alice");
    // The name is attached to the slot, but the enrollment audio must not appear as something said
    // in the session.
    EXPECT_FALSE(alice->hasSegments());
    // The sizes in the log line depend on how the state was filled, so they are read from the
    // diarizer instead of being written out here.
    const auto state = diarizer->state();
    EXPECT_EQ(countLines(log, "Enrolled speaker named 'Alice' with 80000 samples (5.0s), "
                              "spkcache=" +
                                  std::to_string(state.spkcacheLength) +
                                  ", fifo=" + std::to_string(state.fifoLength)),
              1);
    // The voice stays behind in the model's context, while frame counter and timeline start at
    // zero so that session times do not include the enrollment.
    EXPECT_GT(state.fifoLength, 0);
    EXPECT_EQ(diarizer->numFramesProcessed(), 0);
    EXPECT_EQ(diarizer->timeline()->numFrames(), 0);

    // The network puts the next voice into the same slot.
    EXPECT_FALSE(diarizer->enrollSpeaker(noise(80000), std::nullopt, "Bob", false));
    // A refused enrollment leaves the earlier name in place.
    EXPECT_EQ(alice->name(), "Alice");
    EXPECT_EQ(countLines(log,
                         "Failed to enroll speaker named 'Bob': diarizer matched existing "
                         "speaker 'Alice' at index 0 and overwritingAssignedSpeakerName=false"),
              1);
    // Overwriting renames the speaker already there and returns the same one, so the handle from
    // the first enrollment sees the new name.
    EXPECT_EQ(diarizer->enrollSpeaker(noise(80000), std::nullopt, "Bob", true), alice);
    EXPECT_EQ(alice->name(), "Bob");

    // Streaming goes on afterwards; a whole-recording run right after keeps the name.
    const auto timeline =
        diarizer->processComplete(noise(40000), std::nullopt, std::nullopt, true, {});
    EXPECT_EQ(timeline->speakers().at(0)->name(), "Bob");

    // At 0.1 the slot never counts as speaking, so there is audio but no voice to name.
    auto quiet = diarizerWith(fakeSortformer({}, 0.1F));
    EXPECT_FALSE(quiet->enrollSpeaker(noise(80000), std::nullopt, std::nullopt, false));
    EXPECT_EQ(countLines(log, "Failed to enroll speaker (no name) because no speech detected"), 1);
}

TEST(SortformerWholeRecording, SameChunksAsStreamingAndProgressWithinTheTotal) {
    const auto streamRunner = fakeSortformer();
    const auto wholeRunner = fakeSortformer();
    auto streamed = diarizerWith(streamRunner);
    auto whole = diarizerWith(wholeRunner);
    // An uneven length: after the four full chunks up to 39720 samples, 1514 are left for the
    // final partial chunk.
    const auto audio = noise(41234);
    streamed->addAudio(audio, std::nullopt);
    (void)streamed->process();
    (void)streamed->finalizeSession();
    std::vector<std::int64_t> covered;
    const auto timeline = whole->processComplete(audio, std::nullopt, std::nullopt, true,
                                                 [&](std::int64_t done, std::int64_t total, int) {
                                                     // The total is the recording's length in samples and
                                                     // must stay the same from call to call.
                                                     EXPECT_EQ(total, 41234);
                                                     covered.push_back(done);
                                                 });
    // Equal call counts come first, because the loop uses one index for both runners.
    ASSERT_EQ(streamRunner->calls.size(), wholeRunner->calls.size());
    for (std::size_t i = 0; i < streamRunner->calls.size(); ++i) {
        EXPECT_EQ(streamRunner->calls[i].at("chunk_lengths").ints,
                  wholeRunner->calls[i].at("chunk_lengths").ints);
        EXPECT_EQ(streamRunner->calls[i].at("chunk").floats,
                  wholeRunner->calls[i].at("chunk").floats)
            << "chunk " << i;
    }
    // Progress is reported once per model run, and the last report reaches the total even though
    // the final chunk is partial.
    EXPECT_EQ(covered.size(), wholeRunner->calls.size());
    EXPECT_EQ(covered.back(), 41234);
    EXPECT_EQ(timeline->numFinalizedFrames(), whole->numFramesProcessed());
    EXPECT_EQ(timeline->numFinalizedFrames(), streamed->timeline()->numFinalizedFrames());

    // After streaming, a run starts from a fresh state and drops the speakers.
    (void)timeline->upsertSpeaker("Named", 1);
    // Leaves streamed audio pending; none of it may leak into the empty recording that follows.
    whole->addAudio(noise(20000), std::nullopt);
    // The callback accepts whatever arguments it gets and fails the test if it is called at all,
    // since without audio there is no progress to report.
    const auto fresh = whole->processComplete({}, std::nullopt, std::nullopt, false, [](auto...) {
        ADD_FAILURE() << "progress for an empty recording";
    });
    EXPECT_TRUE(fresh->speakers().empty());
    EXPECT_EQ(fresh->numFrames(), 0);
}

TEST(SortformerModels, InputsAreCutOrPaddedAndOutputsNamedEitherWay) {
    const auto config = SortformerConfig::standard();
    // The first answer uses the names ending in _out and half floats, the second the plain names
    // without the embeddings.
    auto runner = std::make_shared<FakeModelRunner>([](const ModelRunner::Tensors&, int call) {
        ModelTensor lengths = ModelTensor::int32Zeros({1});
        lengths.ints[0] = 3;
        ModelTensor half{.type = ModelTensor::ElementType::float16, .shape = {1, 2}};
        half.halves = {0x3C00, 0xC000}; // 1, −2
        if (call == 0) {
            return ModelRunner::Tensors{{"speaker_preds_out", ModelTensor::zeros({1, 2, 4})},
                                        {"chunk_pre_encoder_lengths_out", lengths},
                                        {"chunk_pre_encoder_embs_out", half}};
        }
        return ModelRunner::Tensors{{"speaker_preds", ModelTensor::zeros({1, 2, 4})},
                                    {"chunk_pre_encoder_lengths", lengths}};
    });
    SortformerModels models(config, runner, 0);
    // 200 cache frames are more than the model's 188, and 3 FIFO values are less than a single
    // frame, so one input has to be cut and the other filled up.
    const std::vector<float> longCache(200 * 512, 1.0F);
    const std::vector<float> shortFifo(3, 2.0F);
    const auto output = models.runMainModel({}, 5, longCache, 250, shortFifo, 1);
    EXPECT_EQ(output.chunkLength, 3);
    // Half floats are widened on the way out, so callers see plain floats whatever type the model
    // uses.
    EXPECT_THAT(output.chunkEmbeddings, testing::ElementsAre(1.0F, -2.0F));
    const auto& in = runner->calls[0];
    EXPECT_EQ(in.at("spkcache").floats.size(), 188U * 512U);
    EXPECT_THAT(in.at("spkcache").floats, testing::Each(1.0F));
    EXPECT_EQ(in.at("spkcache_lengths").ints[0], 250);
    // Index 2 is the last value given and index 3 the first one of the zero padding.
    EXPECT_EQ(in.at("fifo").floats[2], 2.0F);
    EXPECT_EQ(in.at("fifo").floats[3], 0.0F);
    try {
        (void)models.runMainModel({}, 5, {}, 0, {}, 0);
        FAIL() << "no error";
    } catch (const SortformerError& error) {
        // Both names are tried before giving up, and the message carries the one tried last.
        EXPECT_STREQ(error.what(), "Inference failed: Missing chunk_pre_encoder_embs_out");
    }
    // The runner was built without metadata, so there are no sizes to report.
    EXPECT_FALSE(models.embeddedConfig());
}

TEST(SortformerModels, EmbeddedSizesAreCheckedAgainstTheDiarizersConfig) {
    using Metadata = std::map<std::string, std::string>;
    // These are the sizes of the standard config. The leading plus sign is deliberate: "+1" has to
    // be read as 1.
    const Metadata matching{{"chunk_len", "6"},
                            {"chunk_left_context", "+1"},
                            {"chunk_right_context", "7"},
                            {"fifo_len", "40"},
                            {"spkcache_len", "188"}};
    // Both helpers change a copy, so each case differs from the matching set in one key.
    auto with = [&](const std::string& key, const std::string& value) {
        auto metadata = matching;
        metadata[key] = value;
        return metadata;
    };
    auto without = [&](const std::string& key) {
        auto metadata = matching;
        metadata.erase(key);
        return metadata;
    };
    struct Case {
        Metadata metadata;
        std::optional<SortformerModels::EmbeddedConfig> expected;
        bool mismatch;
    };
    // A readable but different size is a mismatch. Metadata that is incomplete or malformed, such
    // as a doubled sign, a trailing space or a sign without digits, gives no sizes at all and
    // therefore no error line.
    const std::vector<Case> cases = {
        {matching, SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}, false},
        {with("fifo_len", "-188"), SortformerModels::EmbeddedConfig{6, 1, 7, -188, 188}, true},
        {with("fifo_len", "+-40"), std::nullopt, false},
        {with("fifo_len", "40 "), std::nullopt, false},
        {with("fifo_len", "+"), std::nullopt, false},
        {without("spkcache_len"), std::nullopt, false},
    };
    for (const auto& c : cases) {
        test::CapturedLog log;
        // The answer can stay empty because initialization reads only the metadata and does not
        // run the model.
        auto runner = std::make_shared<FakeModelRunner>(
            [](const ModelRunner::Tensors&, int) { return ModelRunner::Tensors{}; }, c.metadata);
        SortformerModels models(SortformerConfig::standard(), runner, 0);
        EXPECT_EQ(models.embeddedConfig(), c.expected);
        SortformerDiarizer diarizer(SortformerConfig::standard(),
                                    DiarizerTimelineConfig::sortformerDefault());
        diarizer.initialize(models);
        // A mismatch is logged but does not stop initialization, so the diarizer is usable in
        // every case.
        EXPECT_TRUE(diarizer.isAvailable());
        EXPECT_EQ(log.messages(AppLoggerLevel::error).size(), c.mismatch ? 1U : 0U);
    }

    // The line names both sets of sizes; the diarizer goes on with its own.
    test::CapturedLog log;
    // Only chunk_len differs from the diarizer's sizes, 25 against 6, and the message still lists
    // all five values of both sides.
    auto runner = std::make_shared<FakeModelRunner>(
        [](const ModelRunner::Tensors&, int) { return ModelRunner::Tensors{}; },
        Metadata{{"chunk_len", "25"},
                 {"chunk_left_context", "1"},
                 {"chunk_right_context", "7"},
                 {"fifo_len", "40"},
                 {"spkcache_len", "188"}});
    SortformerDiarizer diarizer(SortformerConfig::standard(),
                                DiarizerTimelineConfig::sortformerDefault());
    diarizer.initialize(SortformerModels(SortformerConfig::standard(), runner, 0));
    const auto lines = log.lines();
    // Other lines are logged during initialization too, so the error is searched for by level
    // instead of by position.
    const auto error = std::find_if(lines.begin(), lines.end(), [](const auto& line) {
        return line.level == AppLoggerLevel::error;
    });
    // Has to be a fatal check, because the lines below dereference the iterator.
    ASSERT_NE(error, lines.end());
    EXPECT_EQ(error->category, "SortformerDiarizerPipeline");
    EXPECT_EQ(error->message,
              "Sortformer config mismatch — diarizer config does not match the loaded model. "
              "This produces incorrect and much slower diarization. diarizer(chunkLen=6, "
              "leftCtx=1, rightCtx=7, fifoLen=40, spkcacheLen=188) vs model(chunkLen=25, "
              "leftCtx=1, rightCtx=7, fifoLen=40, spkcacheLen=188). Construct "
              "SortformerDiarizer with the SortformerConfig matching the model variant.");
    // The success line still follows the error, which shows that initialization ran to its end.
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Sortformer initialized with pre-loaded models"));
}

} // namespace
} // namespace pelnor::speech
