#include "TestModels.h"
#include "diarization/EmbeddingExtractor.h"
#include "diarization/OnnxModelRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace pelnor::speech {
namespace {

// The generator's gather positions (tools/models/gen_diarization.py).
std::size_t waveIndex(std::size_t k) {
    return k * 1250 + k % 7;
}
std::size_t maskIndex(std::size_t k) {
    return (k * 589) / 129;
}

std::shared_ptr<OnnxModelRunner> wespeaker() {
    return std::make_shared<OnnxModelRunner>(pelnor::test::test_model("wespeaker-tiny.onnx"));
}

TEST(OnnxEmbedding, FiveSecondsAreRepeatedAndTheMaskTiledInStep) {
    EmbeddingExtractor extractor(wespeaker());
    std::vector<float> audio(80000);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = static_cast<float>(i) / 80000.0F;
    }
    std::vector<float> mask(589);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        mask[i] = static_cast<float>(i + 1);
    }
    const auto result = extractor.getEmbeddings(audio, {mask}, 0);
    ASSERT_EQ(result.size(), 1U);
    ASSERT_EQ(result[0].size(), 256U);
    // m = (589 × 80000 + 80000) / 160000 = 295: the mask's first 295 values, then its first
    // 294 again.
    for (std::size_t k = 0; k < 128; ++k) {
        EXPECT_EQ(result[0][k], audio[waveIndex(k) % 80000]) << k;
        EXPECT_EQ(result[0][128 + k], mask[maskIndex(k) % 295]) << k;
    }
}

TEST(OnnxEmbedding, AMaskTooNarrowForTheModelIsAClearError) {
    EmbeddingExtractor extractor(wespeaker());
    EXPECT_THROW((void)extractor.getEmbeddings(std::vector<float>(16000, 0.1F),
                                               {std::vector<float>(10, 1.0F)}, 0),
                 std::runtime_error);
    EXPECT_THROW(OnnxModelRunner(pelnor::test::test_model("no-such-model.onnx")),
                 std::runtime_error);
}

} // namespace
} // namespace pelnor::speech
