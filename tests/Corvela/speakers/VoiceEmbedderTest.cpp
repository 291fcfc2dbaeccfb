/*
 * Checks how a speaker vector is made from audio and how the vectors of a session are gathered
 * into one voice. The embedder tests use either a small model file, whose output shows which
 * samples reached it, or a scripted model that hands back a chosen vector or throws. The
 * SessionVoice tests need no model: they add windows by hand and look at the kept windows, the
 * counted seconds and the centroid.
 */
#include "speakers/voices/VoiceEmbedder.h"
#include "speakers/voices/SessionVoice.h"

#include "TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace corvela {
namespace {

using pelnor::speech::ModelRunner;
using pelnor::speech::ModelTensor;

// The indexes of the waveform that the generated embedding model copies into its first
// 128 outputs (its other 128 are mask values).
std::size_t waveIndex(std::size_t k) {
    // The largest index is 127 * 1250 + 127 % 7 = 158751, which is inside the 160,000 samples of
    // the waveform.
    return k * 1250 + k % 7;
}

float norm(const std::vector<float>& vector) {
    return std::sqrt(std::inner_product(vector.begin(), vector.end(), vector.begin(), 0.0f));
}

std::vector<float> ramp(std::size_t count) {
    std::vector<float> samples(count);
    // Counting from 1 makes each sample's value its index plus one, so a value seen later tells
    // where in the input it came from. The values stay far below 2^24, so a float holds them
    // exactly.
    std::iota(samples.begin(), samples.end(), 1.0f);
    return samples;
}

// What the model saw of the waveform, undoing the unit scaling with the mask values (all 1).
std::vector<float> seenSamples(const std::vector<float>& vector) {
    // The mask output was 1 before the scaling, so this is the scale itself. Dividing by it gives
    // back the samples, and rounding removes the float error.
    const float scale = vector[128];
    std::vector<float> seen;
    for (std::size_t k = 0; k < 128; ++k) {
        seen.push_back(std::round(vector[k] / scale));
    }
    return seen;
}

class ScriptedModel : public ModelRunner {
public:
    std::vector<float> embedding = std::vector<float>(256, 0.5f);
    bool fails = false;
    std::size_t maskValues = 0;

    Tensors run(const Tensors& inputs) override {
        // Recorded before the throw, so a failed call still leaves its mark and 0 means that the
        // model was not called.
        maskValues = inputs.at("mask").shape.at(1);
        if (fails) {
            throw std::runtime_error("model broke");
        }
        ModelTensor out;
        out.shape = {3, 256};
        out.floats = embedding;
        // The scripted vector fills the first of three rows and resize() adds zeros for the other
        // two, so the embedder has to read row 0 to get a voice.
        out.floats.resize(3 * 256);
        return {{"embedding", out}};
    }
    std::map<std::string, std::string> metadata() const override { return {}; }
};

TEST(VoiceEmbedderTest, TheAudioTheModelSees) {
    VoiceEmbedder embedder(pelnor::test::test_model("wespeaker-tiny.onnx"));
    EXPECT_EQ(embedder.maskFrames(), 589); // the mask length is not fixed by the model

    struct Case {
        std::size_t count;
        std::size_t (*source)(std::size_t waveformIndex);
    };
    // Short input is repeated and cut to 80,000 samples, the extractor then fills its
    // 160,000; long input keeps its last 160,000 samples.
    for (const auto& [count, source] : {
             Case{30000, [](std::size_t i) { return (i % 80000) % 30000; }},
             Case{80000, [](std::size_t i) { return i % 80000; }},
             Case{160000, [](std::size_t i) { return i; }},
             Case{160001, [](std::size_t i) { return i + 1; }},
         }) {
        const auto input = ramp(count);
        const auto vector = embedder.embed(input, 1.0);
        ASSERT_TRUE(vector) << count;
        EXPECT_NEAR(norm(*vector), 1.0f, 1e-6f);
        std::vector<float> expected;
        for (std::size_t k = 0; k < 128; ++k) {
            // With 30,000 samples and k = 80, the waveform index is 100003; 100003 % 80000 = 20003
            // is below 30000, so input[20003], the value 20004, is expected.
            expected.push_back(input[source(waveIndex(k))]);
        }
        EXPECT_EQ(seenSamples(*vector), expected) << count;
    }
}

TEST(VoiceEmbedderTest, TooLittleAudioGivesNothing) {
    auto model = std::make_shared<ScriptedModel>();
    VoiceEmbedder embedder(model, 300);
    EXPECT_EQ(embedder.embed({}, 0.0), std::nullopt);
    EXPECT_EQ(embedder.embed(ramp(15999), 1.0), std::nullopt);
    // Still 0: input under 16,000 samples is turned away before the model runs.
    EXPECT_EQ(model->maskValues, 0u);
    EXPECT_TRUE(embedder.embed(ramp(16000), 1.0));
    EXPECT_EQ(model->maskValues, 300u);
}

TEST(VoiceEmbedderTest, AZeroVectorIsNoVoiceAndModelErrorsPassOn) {
    auto model = std::make_shared<ScriptedModel>();
    model->embedding.assign(256, 0.0f);
    VoiceEmbedder embedder(model, 589);
    // A vector of length 0 cannot be scaled to length 1, so the result is empty.
    EXPECT_EQ(embedder.embed(ramp(16000), 1.0), std::nullopt);
    model->fails = true;
    EXPECT_THROW((void)embedder.embed(ramp(16000), 1.0), std::runtime_error);
    model->fails = false;
    // The same embedder works again after the exception. 256 values of 2 have the length sqrt(256
    // * 4) = 32, so each one comes out as 0.0625.
    model->embedding.assign(256, 2.0f);
    const auto vector = embedder.embed(ramp(16000), 1.0);
    ASSERT_TRUE(vector);
    EXPECT_NEAR(norm(*vector), 1.0f, 1e-6f);
}

TEST(VoiceEmbedderTest, CallsFromManyThreadsShareOneModel) {
    VoiceEmbedder embedder(pelnor::test::test_model("wespeaker-tiny.onnx"));
    const auto input = ramp(20000);
    const auto alone = embedder.embed(input, 1.0);
    ASSERT_TRUE(alone);
    // Sized before the threads start: each thread writes only its own element, and the references
    // they hold stay valid.
    std::vector<std::optional<std::vector<float>>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&] { result = embedder.embed(input, 1.0); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, alone);
    }
}

TEST(VoiceEmbedderTest, MaskLengthFromTheModelsShape) {
    using Shape = std::optional<std::vector<std::int64_t>>;
    EXPECT_EQ(VoiceEmbedder::maskFramesOf(Shape{{1, 300}}), 300);
    // The length is the second dimension. A shape without one, or with -1 there, falls back to
    // 589.
    EXPECT_EQ(VoiceEmbedder::maskFramesOf(Shape{{300}}), 589);
    EXPECT_EQ(VoiceEmbedder::maskFramesOf(Shape{{3, -1}}), 589);
    EXPECT_EQ(VoiceEmbedder::maskFramesOf(std::nullopt), 589);
}

TEST(VoiceEmbedderTest, AModelThatCannotBeLoadedFails) {
    EXPECT_THROW(VoiceEmbedder(std::filesystem::path("/nonexistent/voice.onnx")), std::exception);
}

TEST(SessionVoiceTest, WindowsSecondsAndCentroid) {
    SessionVoice voice;
    voice.add({}, 3);
    voice.add({3, 0}, 2);
    voice.add({0, 4, 0}, 2); // another length
    voice.add({0, 1}, 1);
    EXPECT_EQ(voice.windows.size(), 2u);
    // The empty window and the one of another length add no seconds either: 2 + 1 = 3.
    EXPECT_EQ(voice.seconds, 3);
    const auto centroid = voice.centroid();
    ASSERT_TRUE(centroid);
    // The kept windows add up to (3, 1), and 3 / sqrt(10) = 0.9486833. They are neither scaled to
    // length 1 first nor weighted by their seconds.
    EXPECT_NEAR((*centroid)[0], 0.9486833f, 1e-6f);
    EXPECT_NEAR(norm(*centroid), 1.0f, 1e-6f);

    SessionVoice mixed;
    mixed.absorb({{1, 0}, {0, 0, 1}, {1, 0}}, 5);
    EXPECT_EQ(mixed.windows.size(), 2u);
    // Unlike add(), absorb() takes the seconds as one total, even when it drops one of the
    // vectors.
    EXPECT_EQ(mixed.seconds, 5);
    EXPECT_EQ(mixed.centroid(), (std::vector<float>{1, 0}));

    SessionVoice opposite;
    opposite.add({1, 0}, 1);
    opposite.add({-1, 0}, 1);
    // The two windows cancel out, and a zero sum has no direction.
    EXPECT_EQ(opposite.centroid(), std::nullopt);
    EXPECT_EQ(SessionVoice{}.centroid(), std::nullopt);
}

TEST(SessionVoiceTest, AFullVoiceTakesNoMoreWindows) {
    SessionVoice voice;
    for (int i = 0; i < 60; ++i) {
        voice.add({1, 0}, 1);
    }
    const SessionVoice full = voice;
    voice.add({1, 0}, 1);
    EXPECT_EQ(voice, full);
    voice.absorb({{1, 0}}, 4);
    EXPECT_EQ(voice.windows, full.windows);
    // A full voice refuses the window and its second in add(), but absorb() still counts the time:
    // 60 + 4.
    EXPECT_EQ(voice.seconds, 64);

    // Room for one: a vector of another length uses it up.
    SessionVoice almost;
    for (int i = 0; i < 59; ++i) {
        almost.add({1, 0}, 1);
    }
    almost.absorb({{0, 0, 1}, {0, 1}}, 2);
    // The three-value vector took the last place and was then dropped, so the fitting one after it
    // found no room. The seconds still grow, 59 + 2.
    EXPECT_EQ(almost.windows.size(), 59u);
    EXPECT_EQ(almost.seconds, 61);
}

} // namespace
} // namespace corvela
