/*
 * Feeds noise to a streaming diarizer whose model is scripted, and follows how samples become
 * chunks and chunks become frames. Audio is appended first and then processed, which hands over
 * the results that are ready; finishing the stream gives the remaining frames, and a reset starts
 * a new one. The noise has no bearing on the scripted probabilities, so the tests count samples,
 * frames and model calls, and use 0.75 to tell model output from silence. The last test needs no
 * stream and checks how probabilities become segments.
 */
#include "diarization/Nemotron3Diarizer.h"
#include "../hub/CapturedLog.h"
#include "FakeModelRunner.h"
#include "Noise.h"
#include "diarization/Nemotron3Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pelnor::speech {
namespace {

using test::FakeModelRunner;
using testing::ElementsAre;

// Values are stored frame after frame, so n is the step from one frame to the next and d is the
// width of one embedding.
constexpr int n = 8;
constexpr int d = 512;

// Every packed frame's probabilities are 0.75 for slot 0; the chunk embeddings are 1.
ModelRunner::Tensors outputs(const Nemotron3Config& config) {
    const int p = config.packedFrames();
    ModelRunner::Tensors out;
    auto preds = ModelTensor::zeros({1, p, n});
    auto fine = ModelTensor::zeros({1, p * config.upsampleFactor, n});
    // Steps by whole frames, which sets the first of each eight values. Only the fine output gets
    // 0.75 and the packed one stays zero, so a test that reads 0.75 knows it was taken from the
    // fine output.
    for (std::size_t i = 0; i < fine.floats.size(); i += n) {
        fine.floats[i] = 0.75F;
    }
    out["speaker_preds"] = preds;
    out["speaker_preds_10ms"] = fine;
    auto embs = ModelTensor::zeros({1, config.chunkEncFrames(), d});
    std::fill(embs.floats.begin(), embs.floats.end(), 1.0F);
    out["chunk_pre_encode_embs"] = embs;
    return out;
}

std::vector<float> noise(std::size_t count) {
    return pelnor::test::noise(count, 12345, 0.5F);
}

// Adds up the frames and checks on the way that each chunk holds eight values for every frame it
// claims.
int frames(const std::vector<Nemotron3ChunkResult>& results) {
    int total = 0;
    for (const auto& r : results) {
        EXPECT_EQ(r.probabilities.size(), static_cast<std::size_t>(r.frameCount) * n);
        total += r.frameCount;
    }
    return total;
}

TEST(Nemotron3Diarizer, AFailedChunkLeavesSilenceInItsPlaceAndTheNextCallHandsItOver) {
    const auto& low = Nemotron3Config::low();
    // The second chunk of the stream fails.
    auto runner = std::make_shared<FakeModelRunner>([low](const ModelRunner::Tensors&, int call) {
        // Calls count from 0, so this is the second chunk.
        if (call == 1) {
            throw std::runtime_error("device lost");
        }
        return outputs(low);
    });
    // The fake refuses preallocated outputs before it records the call, so its list of calls grows
    // only through the plain run.
    runner->rejectBackings = true;
    Nemotron3Diarizer diarizer(
        low, Nemotron3Models(low, runner, std::vector<float>(d), std::nullopt, 0));
    // Three chunks' worth: 16,736 samples for the first, 11,520 for each later one.
    diarizer.appendAudio(noise(16736 + 2 * 11520));
    // The first chunk has succeeded by the time the second throws, but the exception leaves no way
    // to return it. It has to be kept for the next call.
    EXPECT_THROW((void)diarizer.processBufferedAudio(), std::runtime_error);
    // The failed chunk counts as well, 72 + 72, so later frames keep their place in time.
    EXPECT_EQ(diarizer.streamedFrameCount(), 144);

    const auto results = diarizer.processBufferedAudio();
    // The kept first chunk, the silence for the failed one, and the third, which is computed only
    // now.
    ASSERT_EQ(results.size(), 3U);
    EXPECT_EQ(results[0].frameCount, 72);
    EXPECT_EQ(results[0].probabilities[0], 0.75F);
    EXPECT_EQ(results[1].frameCount, 72);
    EXPECT_EQ(results[1].probabilities, std::vector<float>(72 * n, 0.0F));
    EXPECT_EQ(results[2].frameCount, 72);
    EXPECT_EQ(results[2].probabilities[0], 0.75F);
    EXPECT_EQ(diarizer.streamedFrameCount(), 216);
    EXPECT_TRUE(diarizer.processBufferedAudio().empty());
    // One call for each chunk: the failed one was recorded too and is not tried again.
    EXPECT_EQ(runner->calls.size(), 3U);
}

TEST(Nemotron3Diarizer, FinishingCutsTheLastChunkAndLateAudioIsDropped) {
    test::CapturedLog log;
    const auto& low = Nemotron3Config::low();
    auto runner = std::make_shared<FakeModelRunner>(
        [low](const ModelRunner::Tensors&, int) { return outputs(low); });
    Nemotron3Diarizer diarizer(
        low, Nemotron3Models(low, runner, std::vector<float>(d), std::nullopt, 0));
    // One sample short of the first chunk, so nothing may come out yet.
    diarizer.appendAudio(noise(16735));
    EXPECT_TRUE(diarizer.processBufferedAudio().empty());
    EXPECT_EQ(diarizer.streamedFrameCount(), 0);

    const std::int64_t total = 20000;
    diarizer.appendAudio(noise(total - 16735));
    const auto streamed = frames(diarizer.processBufferedAudio());
    EXPECT_EQ(streamed, 72);
    const auto finished = frames(diarizer.finishStream());
    // (N + 112) / 160 + 1 log-mel frames in all.
    EXPECT_EQ(streamed + finished, (total + 112) / 160 + 1);
    EXPECT_EQ(diarizer.streamedFrameCount(), (total + 112) / 160 + 1);

    // Two late appends, yet a single warning is expected below: it is given once for the stream
    // and not for each append.
    diarizer.appendAudio(noise(40000));
    diarizer.appendAudio(noise(40000));
    EXPECT_TRUE(diarizer.finishStream().empty());
    EXPECT_TRUE(diarizer.processBufferedAudio().empty());
    EXPECT_THAT(log.messages(AppLoggerLevel::warning),
                ElementsAre("Audio after the end of the stream is dropped until a reset"));

    // After a reset the stream starts again at frame 0.
    diarizer.reset();
    diarizer.appendAudio(noise(16736));
    // Needs the full 16,736 samples of a first chunk again, so neither old audio nor the finished
    // state has survived the reset.
    EXPECT_EQ(frames(diarizer.processBufferedAudio()), 72);
    EXPECT_EQ(diarizer.streamedFrameCount(), 72);
}

TEST(Nemotron3Diarizer, SegmentsAreRunsStrictlyAboveTheThreshold) {
    // Three frames of two speakers, frame-major.
    const std::vector<float> probs = {0.9F, 0.1F, //
                                      0.5F, 0.6F, //
                                      0.9F, 0.7F};
    struct Case {
        float threshold;
        float minDuration;
        std::vector<Nemotron3Segment> expected;
    };
    // With frames one second long, times equal frame indices. Speaker 0 reads 0.9, 0.5, 0.9 and
    // splits in two at threshold 0.5 but is one run at 0.4. A run exactly as long as the minimum
    // stays, and segments are ordered by start time, not by speaker.
    const std::vector<Case> cases = {
        // Runs of one frame stay with a minimum of 0; 0.5 is not above 0.5.
        {0.5F, 0.0F, {{0, 0.0F, 1.0F}, {1, 1.0F, 3.0F}, {0, 2.0F, 3.0F}}},
        {0.5F, 2.0F, {{1, 1.0F, 3.0F}}},
        {0.4F, 0.0F, {{0, 0.0F, 3.0F}, {1, 1.0F, 3.0F}}},
        {0.95F, 0.0F, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Nemotron3Diarizer::segments(probs, 3, 2, c.threshold, 1.0F, c.minDuration),
                  c.expected)
            << c.threshold << " " << c.minDuration;
    }
    // Frames missing from the values are inactive.
    EXPECT_EQ(Nemotron3Diarizer::segments(probs, 5, 2, 0.5F, 0.01F, 0.0F).size(), 3U);
    // With no values at all, each of the four frames is missing and no segment results.
    EXPECT_EQ(Nemotron3Diarizer::segments({}, 4, 8, 0.5F, 0.01F, 0.0F).size(), 0U);
}

} // namespace
} // namespace pelnor::speech
