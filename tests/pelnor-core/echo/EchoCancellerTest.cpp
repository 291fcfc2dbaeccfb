/*
 * Checks how EchoCanceller cuts two streams of uneven blocks into frames of 160 samples and pairs
 * them. FakeAudioProcessing stands in for the real module and subtracts the reference frame from
 * the microphone frame, so each output value tells which two samples met. A frame comes back once
 * both streams have 160 samples waiting, and the rest stays pending for the next process call. The
 * tests therefore keep one canceller across several calls, and also cover refused frames and NaN
 * input.
 */
#include "echo/EchoCanceller.h"
#include "FakeAudioProcessing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pelnor {
namespace {

using ::testing::Each;
using ::testing::FloatEq;
using ::testing::Pointwise;

// Microphone sample k is 1000 + 3k and reference sample k is k, counted over the whole
// stream, so the fake's output for a correctly paired sample k is 1000 + 2k.
float mic_sample(std::size_t k) {
    // The slopes differ so that a shift shows: microphone sample k paired with reference sample k
    // - 1 would give 1001 + 2k, an odd number that no correct pair yields.
    return 1000.0f + 3.0f * static_cast<float>(k);
}
float ref_sample(std::size_t k) {
    return static_cast<float>(k);
}

// from is a position in the whole stream, not in the block, so successive blocks continue the same
// ramp.
std::vector<float> stream(float (*sample)(std::size_t), std::size_t from, std::size_t count) {
    std::vector<float> out;
    for (std::size_t k = from; k < from + count; ++k) {
        out.push_back(sample(k));
    }
    return out;
}

TEST(EchoCanceller, FramesBothStreamsInStep) {
    struct Step {
        std::size_t mic;
        std::size_t ref;
        std::size_t returned;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
    };
    // In the uneven row, 161 and 7 samples give nothing. 400 more reference samples complete one
    // frame and leave 1 and 247 pending; 159 microphone samples complete the next and leave 0 and
    // 87. The last 73 fill a reference frame that has no microphone frame to pair with.
    const Case cases[] = {
        // The 160/160 after it would come back longer if anything had been left pending.
        {"480 and 480", {{480, 480, 480}, {0, 0, 0}, {160, 160, 160}}},
        {"100 and 100, then 60 and 60", {{100, 100, 0}, {60, 60, 160}, {0, 0, 0}}},
        {"320 and 160, then 0 and 160", {{320, 160, 160}, {0, 160, 160}, {0, 0, 0}}},
        {"no input", {{0, 0, 0}, {0, 0, 0}}},
        {"an empty reference only stores the microphone",
         {{500, 0, 0}, {0, 0, 0}, {0, 500, 480}, {140, 140, 160}}},
        {"uneven blocks", {{161, 7, 0}, {0, 400, 160}, {159, 0, 160}, {0, 73, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EchoCanceller canceller(std::make_unique<test::FakeAudioProcessing>(
            std::set<std::size_t>{}, std::set<std::size_t>{}));
        std::size_t micSent = 0;
        std::size_t refSent = 0;
        // Counts output over all steps of the case, so a sample dropped or repeated in one step
        // also upsets the values expected in later ones.
        std::size_t returned = 0;
        for (const auto& step : c.steps) {
            const auto out = canceller.process(stream(mic_sample, micSent, step.mic),
                                               stream(ref_sample, refSent, step.ref));
            micSent += step.mic;
            refSent += step.ref;
            ASSERT_EQ(out.size(), step.returned);
            std::vector<float> expected;
            for (std::size_t k = returned; k < returned + out.size(); ++k) {
                expected.push_back(mic_sample(k) - ref_sample(k));
            }
            EXPECT_THAT(out, Pointwise(FloatEq(), expected));
            returned += out.size();
        }
    }
}

TEST(EchoCanceller, ARefusedFrameComesBackUnprocessed) {
    // Frame 1's render and frame 2's capture are refused; the module stays in use after.
    EchoCanceller canceller(std::make_unique<test::FakeAudioProcessing>(std::set<std::size_t>{1},
                                                                        std::set<std::size_t>{2}));
    // 640 samples make four frames: frame 1 is samples 160 to 319 and frame 2 is 320 to 479. The
    // fake counts render and capture calls separately, so its capture index 2 falls on frame 2
    // only if capture is still called for frame 1, whose render was refused.
    const auto mic = stream(mic_sample, 0, 640);
    const auto out = canceller.process(mic, stream(ref_sample, 0, 640));
    ASSERT_EQ(out.size(), 640u);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::size_t frame = k / 160;
        // The fake writes its difference even when it refuses, so the microphone samples expected
        // here cannot come from its capture output.
        const float expected = frame == 1 || frame == 2 ? mic[k] : mic_sample(k) - ref_sample(k);
        ASSERT_FLOAT_EQ(out[k], expected) << "sample " << k;
    }
}

TEST(EchoCanceller, NotANumberSamplesKeepTheFraming) {
    EchoCanceller canceller(std::make_unique<test::FakeAudioProcessing>(std::set<std::size_t>{},
                                                                        std::set<std::size_t>{}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first call leaves 40 microphone and 10 reference samples pending; the second adds 120
    // and 150, which makes exactly one more frame of each.
    EXPECT_EQ(canceller.process(std::vector<float>(200, nan), std::vector<float>(170, 0)).size(),
              160u);
    EXPECT_EQ(canceller.process(std::vector<float>(120, 0), std::vector<float>(150, nan)).size(),
              160u);
    // Both streams are used up; the next frame is paired afresh.
    EXPECT_THAT(canceller.process(std::vector<float>(160, 5), std::vector<float>(160, 2)),
                Each(FloatEq(3)));
}

} // namespace
} // namespace pelnor
