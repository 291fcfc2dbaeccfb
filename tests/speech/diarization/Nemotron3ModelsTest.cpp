/*
 * Checks what goes into and comes out of the diarization model for one chunk, with a fake runner
 * that records its inputs and returns fixed tensors. run() hands chunk, speaker cache and FIFO to
 * a single graph as separate inputs. runSplit() first projects the chunk to embeddings itself,
 * then packs cache, FIFO and chunk into one sequence with a mask. Both read the streaming state,
 * whose length fields say how many frames of each buffer are in use. The tests also cover refused
 * output buffers, a missing output, half-float output and a call that does not fit the
 * configuration.
 */
#include "diarization/Nemotron3Models.h"
#include "../hub/CapturedLog.h"
#include "FakeModelRunner.h"
#include "diarization/Nemotron3Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pelnor::speech {
namespace {

using test::FakeModelRunner;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr int n = 8;
constexpr int d = 512;

// Outputs of the packed sequence's full size: prediction value = frame index / 1000, embedding
// values = 7.
ModelRunner::Tensors packedOutputs(const Nemotron3Config& config, bool embeddings = true) {
    const int p = config.packedFrames();
    ModelRunner::Tensors out;
    auto preds = ModelTensor::zeros({1, p, n});
    for (std::size_t i = 0; i < preds.floats.size(); ++i) {
        // The integer division i / n gives all eight speaker values of a frame the same number, so
        // a value shows which frame it was read from.
        preds.floats[i] = static_cast<float>(i / n) / 1000.0F;
    }
    out["speaker_preds"] = preds;
    out["speaker_preds_10ms"] = ModelTensor::zeros({1, p * config.upsampleFactor, n});
    if (embeddings) {
        auto embs = ModelTensor::zeros({1, config.chunkEncFrames(), d});
        std::fill(embs.floats.begin(), embs.floats.end(), 7.0F);
        out["chunk_pre_encode_embs"] = embs;
    }
    return out;
}

// The lambda holds its own copy of the configuration, so the runner may outlive the argument. It
// ignores its inputs; tests look at them through calls.
std::shared_ptr<FakeModelRunner> fake(const Nemotron3Config& config, bool embeddings = true) {
    return std::make_shared<FakeModelRunner>(
        [config, embeddings](const ModelRunner::Tensors&, int) {
            return packedOutputs(config, embeddings);
        });
}

TEST(Nemotron3Models, SingleGraphFillsItsInputsAndReportsEncoderLength) {
    const auto& low = Nemotron3Config::low();
    auto runner = fake(low);
    Nemotron3Models models(low, runner, std::vector<float>(d, 0.5F), std::nullopt, 0);
    EXPECT_FALSE(models.isSplitGraph());
    Nemotron3StreamingState state(low);
    state.spkcacheLength = 2;
    state.spkcache[3] = 4.0F;
    // Only 2 cache frames and 5 FIFO frames are in use, yet both buffers go to the model at full
    // size: the last FIFO value, far behind frame 5, must arrive too.
    state.fifoLength = 5;
    state.fifo.back() = 6.0F;

    const auto full = models.run(std::vector<float>(104 * 128, 1.0F), 104, state, low);
    EXPECT_EQ(full.chunkLength, 13);
    const auto last = models.run(std::vector<float>(33 * 128, 2.0F), 33, state, low);
    // Eight mel frames make one encoder frame, rounded up: (33 + 7) / 8 = 5. Predictions and
    // embeddings keep their full size, so a caller needs chunkLength to know how many chunk frames
    // count.
    EXPECT_EQ(last.chunkLength, 5);
    EXPECT_EQ(last.predictions.size(), 541U * n);
    EXPECT_EQ(last.chunkEmbeddings, std::vector<float>(13 * d, 7.0F));

    ASSERT_EQ(runner->calls.size(), 2U);
    const auto& inputs = runner->calls[1];
    EXPECT_THAT(inputs.at("chunk").shape, ElementsAre(1, 104, 128));
    const auto& chunk = inputs.at("chunk").floats;
    // The shorter chunk leaves zeros where the first one's values were.
    EXPECT_EQ(chunk[33 * 128 - 1], 2.0F);
    EXPECT_EQ(chunk[33 * 128], 0.0F);
    EXPECT_EQ(inputs.at("chunk_lengths").ints, std::vector<std::int32_t>{33});
    EXPECT_EQ(inputs.at("spkcache_lengths").ints, std::vector<std::int32_t>{2});
    EXPECT_EQ(inputs.at("fifo_lengths").ints, std::vector<std::int32_t>{5});
    EXPECT_THAT(inputs.at("spkcache").shape, ElementsAre(1, 264, 512));
    EXPECT_EQ(inputs.at("spkcache").floats[3], 4.0F);
    EXPECT_EQ(inputs.at("fifo").floats.back(), 6.0F);
    // The fake took the preallocated outputs both times.
    EXPECT_EQ(runner->backedCalls, 2);
}

TEST(Nemotron3Models, RejectedOutputBuffersAreDroppedAfterOneWarning) {
    test::CapturedLog log;
    const auto& low = Nemotron3Config::low();
    auto runner = fake(low);
    runner->rejectBackings = true;
    Nemotron3Models models(low, runner, std::vector<float>(d), std::nullopt, 0);
    auto copy = models; // copies share the decision
    Nemotron3StreamingState state(low);
    const auto first = models.run(std::vector<float>(104 * 128), 104, state, low);
    const auto second = copy.run(std::vector<float>(104 * 128), 104, state, low);
    // Frame 540 is the last of the 541 packed frames, hence 540 / 1000 = 0.54.
    EXPECT_FLOAT_EQ(first.predictions[n * 540], 0.54F);
    EXPECT_EQ(second.predictions, first.predictions);
    // The refused attempt counts in backedCalls but is not recorded in calls. The first run
    // therefore adds one to each through its retry, and the copy's run adds only a plain call.
    EXPECT_EQ(runner->backedCalls, 1);
    EXPECT_EQ(runner->calls.size(), 2U);
    EXPECT_THAT(log.messages(AppLoggerLevel::warning),
                ElementsAre("Output backings rejected (preallocated outputs refused); retrying "
                            "without them"));
}

TEST(Nemotron3Models, MissingOutputsAndHalfFloatOutputs) {
    const auto& low = Nemotron3Config::low();
    Nemotron3StreamingState state(low);
    Nemotron3Models withoutEmbeddings(low, fake(low, false), std::vector<float>(d), std::nullopt,
                                      0);
    try {
        (void)withoutEmbeddings.run(std::vector<float>(104 * 128), 104, state, low);
        FAIL() << "no error";
    } catch (const Nemotron3Error& error) {
        EXPECT_EQ(error.kind(), Nemotron3Error::Kind::inferenceFailed);
        EXPECT_STREQ(error.what(),
                     "Nemotron 3 diarization inference failed: Missing chunk_pre_encode_embs "
                     "output");
    }

    auto half = std::make_shared<FakeModelRunner>([low](const ModelRunner::Tensors&, int) {
        auto out = packedOutputs(low);
        auto& preds = out["speaker_preds"];
        preds.type = ModelTensor::ElementType::float16;
        preds.halves.assign(preds.floats.size(), 0x3C00); // 1.0
        // Sign bit set and exponent field 14 give -(2 to the power 14 - 15).
        preds.halves[1] = 0xB800;                         // -0.5
        // With no floats left, the expected numbers can only come from converting the halves.
        preds.floats.clear();
        return out;
    });
    // With the preallocated buffers refused, the run has to read the tensors the runner returns,
    // which here hold half floats.
    half->rejectBackings = true;
    Nemotron3Models models(low, half, std::vector<float>(d), std::nullopt, 0);
    const auto output = models.run(std::vector<float>(104 * 128), 104, state, low);
    ASSERT_EQ(output.predictions.size(), 541U * n);
    EXPECT_EQ(output.predictions[0], 1.0F);
    EXPECT_EQ(output.predictions[1], -0.5F);
}

TEST(Nemotron3Models, SplitGraphPacksProjectedChunkBehindCacheAndFifo) {
    auto split = *Nemotron3Config::preset("fast32-split");
    const int c = split.chunkEncFrames();
    const int p = split.packedFrames();
    // Projection: input position k adds (k + 1) / 1024 to output value 0 only.
    std::vector<float> projection(1024 * d, 0.0F);
    for (int k = 0; k < 1024; ++k) {
        // The matrix is stored by input row, 512 outputs to a row. One encoder frame's input is 8
        // mel frames of 128 bands laid end to end, which makes the 1024 rows.
        projection[static_cast<std::size_t>(k) * d] = static_cast<float>(k + 1) / 1024.0F;
    }
    // The split graph needs no embeddings output from its runner, because runSplit() computes the
    // embeddings from the projection.
    auto runner = fake(split, false);
    Nemotron3Models models(split, runner, std::vector<float>(d), projection, 0);
    ASSERT_TRUE(models.isSplitGraph());
    Nemotron3StreamingState state(split);

    // Two encoder frames of ones, then one mel frame of the third: v = 3.
    const auto output = models.runSplit(std::vector<float>(17 * 128, 1.0F), 17, state, split);
    EXPECT_EQ(output.chunkLength, 3);
    ASSERT_EQ(output.chunkEmbeddings.size(), static_cast<std::size_t>(c) * d);
    // With 1024 ones the sum of (k + 1) / 1024 is 512.5.
    EXPECT_FLOAT_EQ(output.chunkEmbeddings[0], 1024.0F * 1025.0F / 2.0F / 1024.0F);
    // Only the first 128 inputs of the third frame are ones, the rest count as zero: 8256 / 1024 =
    // 8.0625.
    EXPECT_FLOAT_EQ(output.chunkEmbeddings[2 * d], 128.0F * 129.0F / 2.0F / 1024.0F);
    EXPECT_EQ(output.chunkEmbeddings[1], 0.0F);

    const auto& inputs = runner->calls.at(0);
    EXPECT_EQ(inputs.size(), 3U);
    const auto& packed = inputs.at("packed").floats;
    ASSERT_EQ(packed.size(), static_cast<std::size_t>(p) * d);
    EXPECT_EQ(packed[0], output.chunkEmbeddings[0]);
    EXPECT_EQ(packed[2 * d], output.chunkEmbeddings[2 * d]);
    EXPECT_EQ(packed[3 * d], 0.0F);
    const auto& bias = inputs.at("attn_bias");
    const auto& mask = inputs.at("output_mask");
    EXPECT_THAT(bias.shape, ElementsAre(1, 1, 1, p));
    EXPECT_THAT(mask.shape, ElementsAre(1, p, 1));
    for (int i = 0; i < p; ++i) {
        // The bias is 0 where a frame takes part in attention and a large negative number where it
        // does not; the output mask marks the same frames with 1 and 0.
        EXPECT_EQ(bias.floats[i], i < 3 ? 0.0F : -30000.0F) << i;
        EXPECT_EQ(mask.floats[i], i < 3 ? 1.0F : 0.0F) << i;
    }

    // With cache and FIFO frames in use, they come first.
    state.spkcacheLength = 1;
    state.spkcache[0] = -1.0F;
    state.fifoLength = 2;
    state.fifo[d] = -2.0F;
    (void)models.runSplit(std::vector<float>(8 * 128, 1.0F), 8, state, split);
    const auto& again = runner->calls.at(1).at("packed").floats;
    EXPECT_EQ(again[0], -1.0F);
    EXPECT_EQ(again[2 * d], -2.0F);
    // Packing goes by the lengths in use, not by buffer sizes: one cache frame and two FIFO frames
    // put the chunk at frame 3. Its 8 mel frames of ones make one encoder frame, so frame 4 is the
    // first masked one.
    EXPECT_EQ(again[3 * d], output.chunkEmbeddings[0]);
    EXPECT_EQ(runner->calls.at(1).at("attn_bias").floats[4], -30000.0F);

    const auto& low = Nemotron3Config::low();
    Nemotron3Models single(low, fake(low), std::vector<float>(d), std::nullopt, 0);
    Nemotron3StreamingState lowState(low);
    try {
        (void)single.runSplit(std::vector<float>(104 * 128), 104, lowState, low);
        FAIL() << "no error";
    } catch (const Nemotron3Error& error) {
        EXPECT_EQ(error.kind(), Nemotron3Error::Kind::invalidState);
        EXPECT_STREQ(error.what(), "Invalid Nemotron 3 diarization state: runSplit called on a "
                                   "non-split configuration");
    }
}

} // namespace
} // namespace pelnor::speech
