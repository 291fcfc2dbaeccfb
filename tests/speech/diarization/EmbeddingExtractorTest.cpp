/*
 * Drives the embedding extractor with a scripted model and checks both what the model is given and
 * what comes back. Each mask gives one result in order, and a mask whose activity passes the
 * threshold costs one model call. Inputs are fixed arrays of three rows, flattened row by row, so
 * the tests read rows through plain offsets. Since the fake numbers its calls from 0 and can
 * answer by that number, a result can be traced to the call that made it.
 */
#include "diarization/EmbeddingExtractor.h"
#include "FakeModelRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace pelnor::speech {
namespace {

using test::FakeModelRunner;

std::vector<float> ramp(std::size_t count) {
    std::vector<float> audio(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Repeats every 1000 samples, from 0 to 0.999, so sample 191999 is 0.999 and clearly
        // differs from the zero padding after it.
        audio[i] = static_cast<float>(i % 1000) / 1000.0F;
    }
    return audio;
}

std::shared_ptr<FakeModelRunner> answering(std::size_t values = 768) {
    return std::make_shared<FakeModelRunner>([values](const auto&, int call) {
        ModelTensor embedding = ModelTensor::zeros({3, static_cast<std::int64_t>(values / 3)});
        // The first call answers with ones, the second with twos. The default of 768 values is
        // three rows of 256, and assign also sets the length when another count is asked for.
        embedding.floats.assign(values, static_cast<float>(call + 1));
        return ModelRunner::Tensors{{"embedding", embedding}};
    });
}

TEST(EmbeddingExtractor, EmptyMasksNeverRunTheModel) {
    auto model = answering();
    EmbeddingExtractor extractor(model);
    EXPECT_TRUE(extractor.getEmbeddings(ramp(100), {}, 0).empty());
    EXPECT_TRUE(model->calls.empty());
}

TEST(EmbeddingExtractor, LongAudioSpillsIntoRowOneAndCoversTheWholeMask) {
    auto model = answering();
    EmbeddingExtractor extractor(model);
    // The 192,000 samples exceed one row of 160,000, so 32,000 go on into row 1 and the rest of
    // the array stays zero.
    const auto audio = ramp(192000); // 12 s
    std::vector<float> mask(589);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // Each value equals its index, so a shifted or reordered mask would fail the comparison.
        mask[i] = static_cast<float>(i);
    }
    const auto result = extractor.getEmbeddings(audio, {mask}, 0);
    ASSERT_EQ(result.size(), 1U);
    EXPECT_THAT(result[0], testing::Each(1.0F));
    ASSERT_EQ(model->calls.size(), 1U);
    const auto& waveform = model->calls[0].at("waveform");
    EXPECT_EQ(waveform.shape, (std::vector<std::int64_t>{3, 160000}));
    EXPECT_EQ(waveform.floats[159999], audio[159999]);
    EXPECT_EQ(waveform.floats[160000], audio[160000]); // row 1 starts with the rest
    EXPECT_EQ(waveform.floats[191999], audio[191999]);
    EXPECT_EQ(waveform.floats[192000], 0.0F);
    const auto& maskArray = model->calls[0].at("mask");
    EXPECT_EQ(maskArray.shape, (std::vector<std::int64_t>{3, 589}));
    EXPECT_TRUE(std::equal(mask.begin(), mask.end(), maskArray.floats.begin()));
    // Index 589 is the first value of row 1: the mask fills row 0 only, although the audio reaches
    // into row 1.
    EXPECT_EQ(maskArray.floats[589], 0.0F);
}

TEST(EmbeddingExtractor, ActivityThresholdAndMissingOutputGiveZeros) {
    auto model = std::make_shared<FakeModelRunner>([](const auto&, int call) {
        // Call 1 belongs to the third mask, since the first is held back by the threshold and
        // never reaches the model.
        if (call == 1) {
            return ModelRunner::Tensors{};
        }
        ModelTensor embedding = ModelTensor::zeros({1, 256});
        std::fill(embedding.floats.begin(), embedding.floats.end(), 0.25F);
        return ModelRunner::Tensors{{"embedding", embedding}};
    });
    EmbeddingExtractor extractor(model);
    const std::vector<float> below{0.2F, 0.2F};
    // The values sum to exactly 0.5, with no rounding in binary, and reaching the threshold is
    // enough. The mask above sums to about 0.4 and gets zeros without a model call.
    const std::vector<float> exact{0.25F, 0.25F};
    const auto result = extractor.getEmbeddings(ramp(16000), {below, exact, exact}, 0.5F);
    ASSERT_EQ(result.size(), 3U);
    EXPECT_THAT(result[0], testing::Each(0.0F));
    EXPECT_THAT(result[1], testing::Each(0.25F));
    EXPECT_THAT(result[2], testing::Each(0.0F)); // no "embedding" output
    EXPECT_EQ(model->calls.size(), 2U);

    // An empty mask at threshold 0 runs with a mask of zeros.
    const auto empty = extractor.getEmbeddings(ramp(16000), {{}}, 0);
    EXPECT_EQ(model->calls.size(), 3U);
    EXPECT_TRUE(model->calls.back().at("mask").floats.empty());
    EXPECT_EQ(empty.size(), 1U);
}

TEST(EmbeddingExtractor, ALongerLaterMaskIsReadOnlyToTheArraysWidth) {
    auto model = answering();
    EmbeddingExtractor extractor(model);
    // The first mask sets the width for the whole call: 4 values by 3 rows make an array of 12. Of
    // the 400 later values only four are copied, and rows 1 and 2 stay zero.
    const std::vector<float> first(4, 1.0F);
    const std::vector<float> longer(400, 2.0F);
    (void)extractor.getEmbeddings(ramp(160000), {first, longer}, 0);
    ASSERT_EQ(model->calls.size(), 2U);
    EXPECT_THAT(model->calls[1].at("mask").floats,
                testing::ElementsAre(2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(EmbeddingExtractor, FailuresAndShortOutputsAreThrownWhole) {
    auto failing = std::make_shared<FakeModelRunner>(
        [](const auto&, int) -> ModelRunner::Tensors { throw std::runtime_error("no device"); });
    EmbeddingExtractor extractor(failing);
    // The runner's own exception comes through with its type, and is not turned into an embedding
    // of zeros as a missing output is.
    EXPECT_THROW((void)extractor.getEmbeddings(ramp(100), {{1.0F}}, 0), std::runtime_error);

    // One embedding needs 256 values. A shorter output raises an error that names both counts, and
    // is not padded.
    EmbeddingExtractor shortOutput(answering(30));
    try {
        (void)shortOutput.getEmbeddings(ramp(100), {{1.0F}}, 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The embedding output holds 30 values, 256 needed");
    }
}

} // namespace
} // namespace pelnor::speech
