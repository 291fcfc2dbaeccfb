/*
 * Runs small ONNX models through the real runtime to check what the fakes cannot: tensor layouts,
 * output names, metadata and error paths. OnnxModelRunner loads a model file and is shared with
 * the class under test, either EmbeddingExtractor or SortformerModels, and the latter is handed to
 * a SortformerDiarizer by initialize() before audio is processed. The tiny models compute simple
 * functions of their inputs, so the expected values can be worked out by hand.
 */
#include "Noise.h"
#include "TestModels.h"
#include "diarization/EmbeddingExtractor.h"
#include "diarization/OnnxModelRunner.h"
#include "diarization/SortformerDiarizer.h"
#include "diarization/SortformerError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace pelnor::speech {
namespace {

// The generator's gather positions (tools/models/gen_diarization.py).
std::size_t waveIndex(std::size_t k) {
    // The 128 positions spread over 160000 samples, one in each stretch of 1250. The k % 7 shifts
    // them off a regular grid, so a misplaced repeat shows up in the values.
    return k * 1250 + k % 7;
}
std::size_t maskIndex(std::size_t k) {
    // Integer division keeps the index inside the mask: k = 127 gives 74803 / 129 = 579, below
    // 589.
    return (k * 589) / 129;
}

std::shared_ptr<OnnxModelRunner> wespeaker() {
    return std::make_shared<OnnxModelRunner>(pelnor::test::test_model("wespeaker-tiny.onnx"));
}

TEST(OnnxEmbedding, FiveSecondsAreRepeatedAndTheMaskTiledInStep) {
    EmbeddingExtractor extractor(wespeaker());
    std::vector<float> audio(80000);
    // The ramp gives the samples different values, so an output value tells which sample was read.
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = static_cast<float>(i) / 80000.0F;
    }
    std::vector<float> mask(589);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // Counting from 1 keeps real mask values apart from zero padding.
        mask[i] = static_cast<float>(i + 1);
    }
    const auto result = extractor.getEmbeddings(audio, {mask}, 0);
    ASSERT_EQ(result.size(), 1U);
    ASSERT_EQ(result[0].size(), 256U);
    // m = (589 × 80000 + 80000) / 160000 = 295: the mask's first 295 values, then its first
    // 294 again.
    for (std::size_t k = 0; k < 128; ++k) {
        // The first half of the embedding holds gathered samples and the second half gathered mask
        // values. For k = 64 the wave index is 80001, which is sample 1 of the repeat; for k = 65
        // the mask index is 296, which is value 1 of the second tile.
        EXPECT_EQ(result[0][k], audio[waveIndex(k) % 80000]) << k;
        EXPECT_EQ(result[0][128 + k], mask[maskIndex(k) % 295]) << k;
    }
}

TEST(OnnxEmbedding, AMaskTooNarrowForTheModelIsAClearError) {
    EmbeddingExtractor extractor(wespeaker());
    // A mask of 10 values does not fit this model's mask input, and the mismatch has to surface as
    // an exception instead of an embedding.
    EXPECT_THROW((void)extractor.getEmbeddings(std::vector<float>(16000, 0.1F),
                                               {std::vector<float>(10, 1.0F)}, 0),
                 std::runtime_error);
    EXPECT_THROW(OnnxModelRunner(pelnor::test::test_model("no-such-model.onnx")),
                 std::runtime_error);
}

// The runner writes backed outputs in place and copies the others; what the runtime would
// misread is refused first.
TEST(OnnxRunner, BackedOutputsAreWrittenInPlaceAndBadTensorsAreRefused) {
    OnnxModelRunner runner(pelnor::test::test_model("speech_affine.onnx"));
    ModelTensor x = ModelTensor::zeros({2, 4});
    for (std::size_t i = 0; i < x.floats.size(); ++i) {
        x.floats[i] = static_cast<float>(i);
    }
    ModelRunner::Tensors backings{{"y", ModelTensor::zeros({2, 4})}};
    const auto outputs = runner.runInto({{"x", x}}, backings);
    // An output with a backing is left out of the returned map, so callers must look for it in
    // their own tensor.
    EXPECT_FALSE(outputs.contains("y"));
    ASSERT_TRUE(outputs.contains("total"));
    EXPECT_EQ(outputs.at("total").floats, (std::vector<float>{0.0F + 1 + 2 + 3, 4.0F + 5 + 6 + 7}));
    // The backing started as zeros, so the 11 for the input value 5 was written there by the run.
    EXPECT_EQ(backings.at("y").floats[5], 11.0F);
    EXPECT_EQ(runner.outputTypes().at("y"), ModelTensor::ElementType::float32);

    ModelRunner::Tensors unknown{{"nothing", ModelTensor::zeros({1})}};
    EXPECT_THROW((void)runner.runInto({{"x", x}}, unknown), OnnxModelError);
    ModelTensor short_ = x;
    // The shape still promises 2 × 4 = 8 values while only 7 are stored. The runtime trusts the
    // shape and would read past the end of the buffer.
    short_.floats.pop_back();
    EXPECT_THROW((void)runner.run({{"x", short_}}), OnnxModelError);
    EXPECT_EQ(runner.inputShape("x")->size(), 2U);
    EXPECT_FALSE(runner.inputShape("mask"));
}

SortformerModels sortformer(const char* name) {
    return SortformerModels(SortformerConfig::standard(),
                            std::make_shared<OnnxModelRunner>(pelnor::test::test_model(name)), 0);
}

TEST(OnnxSortformer, BothOutputNamingsRunAndTheMetadataIsRead) {
    // 104 mel frames of 128 values make 104 / 8 = 13 encoder frames. The cache adds 5 frames of
    // 512 values, and the FIFO stays empty.
    const std::vector<float> chunk(104 * 128, -2.0F);
    const std::vector<float> cache(5 * 512, 1.0F);
    for (const char* name : {"sortformer-tiny.onnx", "sortformer-tiny-out.onnx"}) {
        const auto models = sortformer(name);
        const auto output = models.runMainModel(chunk, 104, cache, 5, {}, 0);
        EXPECT_EQ(output.chunkLength, 13) << name;
        // The model has a fixed 14 chunk rows, so the predictions cover 5 + 14 frames of 4 slots
        // although only 13 chunk frames are valid.
        EXPECT_EQ(output.predictions.size(), (5U + 14U) * 4U) << name;
        ASSERT_EQ(output.chunkEmbeddings.size(), 14U * 512U) << name;
        EXPECT_FLOAT_EQ(output.chunkEmbeddings[0], -2.0F) << name; // every value of the group is −2
        // Cache frames carry their own first value: sigmoid(1 + 8).
        EXPECT_NEAR(output.predictions[0], 1.0F / (1.0F + std::exp(-9.0F)), 1e-6F) << name;
        EXPECT_NEAR(output.predictions[1], 0.0F, 1e-6F) << name;
        const auto embedded = models.embeddedConfig();
        ASSERT_TRUE(embedded) << name;
        // The order is chunk length, left context, right context, FIFO length and cache length; 1
        // + 6 + 7 gives the 14 chunk rows.
        EXPECT_EQ(*embedded, (SortformerModels::EmbeddedConfig{6, 1, 7, 40, 188}));
    }
}

// One second of silence, two of noise, one of silence.
std::vector<float> speechInTheMiddle() {
    std::vector<float> audio(64000, 0.0F);
    std::ranges::copy(pelnor::test::noise(32000, 7, 0.3F), audio.begin() + 16000);
    return audio;
}

TEST(OnnxSortformer, StreamedSpeechBecomesOneSegmentOfSlotZero) {
    SortformerDiarizer diarizer(SortformerConfig::standard(),
                                DiarizerTimelineConfig::sortformerDefault());
    diarizer.initialize(sortformer("sortformer-tiny.onnx"));
    const auto audio = speechInTheMiddle();
    // Pieces of 0.2 s are shorter than a chunk, so many calls only buffer audio and return
    // nothing.
    for (std::size_t at = 0; at < audio.size(); at += 3200) {
        (void)diarizer.process(std::span(audio).subspan(at, 3200), std::nullopt);
    }
    (void)diarizer.finalizeSession();
    const auto timeline = diarizer.timeline();
    // 401 / 8 is 50 full groups and one frame over, which still counts as a model frame after
    // finalizeSession().
    EXPECT_EQ(timeline->numFinalizedFrames(), 51); // 401 mel frames, the last group partial
    const auto speakers = timeline->speakers();
    ASSERT_EQ(speakers.size(), 1U);
    const auto segments = speakers.at(0)->finalizedSegments();
    ASSERT_EQ(segments.size(), 1U);
    // 1 s to 3 s is frames 12.5 to 37.5; a frame's window reaches half a frame around it.
    EXPECT_NEAR(static_cast<double>(segments[0].startFrame), 12.5, 1.5);
    EXPECT_NEAR(static_cast<double>(segments[0].endFrame), 37.5, 1.5);
}

TEST(OnnxSortformer, TooFewPredictionsAreAnErrorNotARead) {
    SortformerDiarizer diarizer(SortformerConfig::standard(),
                                DiarizerTimelineConfig::sortformerDefault());
    // This model returns fewer predictions than its input frames call for; the diarizer has to
    // compare the sizes before it indexes into them.
    diarizer.initialize(sortformer("sortformer-tiny-short.onnx"));
    try {
        (void)diarizer.process(speechInTheMiddle(), std::nullopt);
        FAIL() << "no error";
    } catch (const SortformerError& error) {
        EXPECT_EQ(error.kind(), SortformerError::Kind::insufficientPredsLength);
    }
    // Loading through SortformerModels reports a missing file as a SortformerError, so callers
    // need to catch just one type here.
    EXPECT_THROW((void)SortformerModels::load(SortformerConfig::standard(),
                                              pelnor::test::test_model("missing.onnx")),
                 SortformerError);
}

} // namespace
} // namespace pelnor::speech
