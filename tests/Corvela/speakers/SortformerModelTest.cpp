#include "SpeakerTestKit.h"
#include "TestModels.h"
#include "hub/models/SortformerConfig.h"
#include "speakers/diarizer/SortformerTimeline.h"
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvela::diarizer_test {
namespace {

using Model = SpeakerDiarizer::Model;
using pelnor::speech::ModelPlacement;

std::vector<float> tone(std::size_t count, float amplitude) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = amplitude * std::sin(static_cast<float>(i) * 0.2F);
    }
    return out;
}

TEST(SortformerModel, TheTinyModelRunsThroughTheLiveBackend) {
    const auto model = Model::sortformer(pelnor::test::test_model("sortformer-tiny.onnx"));
    const auto backend = SpeakerDiarizer::makeBackend(model, SpeakerDiarizer::loadPlacement(false));
    // The distribution's runtime lists no accelerator, so the model runs on the processor and
    // a diarizer over it has nowhere to move it when it is slow.
    EXPECT_EQ(backend->placement(), ModelPlacement::processor);
    EXPECT_TRUE(SpeakerDiarizer::create(backend, model,
                                        {.queue = std::make_shared<ManualScheduler>(),
                                         .log = [](pelnor::LogLevel, std::string_view) {}})
                    ->onCPU());
    ASSERT_EQ(backend->slotCount(), 4);
    EXPECT_EQ(backend->samplesPerFrame(), 1280);
    // A loud tone then silence: slot 0 follows the loudness, the other slots stay silent.
    auto audio = tone(16680, 0.5F);
    audio.resize(16680 + 7680, 0.0F);
    const auto first = backend->process(std::span(audio).first(16680));
    ASSERT_EQ(first.size(), 6U * 4);
    EXPECT_GT(first[0], 0.9F);
    EXPECT_LT(first[1], 0.01F);
    const auto second = backend->process(std::span(audio).subspan(16680));
    ASSERT_EQ(second.size(), 6U * 4);
    for (float value : second) {
        EXPECT_TRUE(value >= 0.0F && value <= 1.0F);
    }
    backend->reset();
    EXPECT_EQ(backend->process(std::span(audio).first(16680)), first);
}

TEST(SortformerModel, AMissingModelFailsTheLoad) {
    EXPECT_THROW((void)SpeakerDiarizer::makeBackend(Model::sortformerLong("/no/such/model.onnx"),
                                                    ModelPlacement::processor),
                 std::exception);
}

} // namespace
} // namespace corvela::diarizer_test
