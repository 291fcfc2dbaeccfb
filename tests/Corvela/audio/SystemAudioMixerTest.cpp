/*
 * Drives the mixer with buffers of constant samples and compares what its callbacks receive with
 * values worked out by hand. The fixture's make() points the callbacks at vectors on the fixture,
 * and feed() pushes 10 ms cycles through process(), so time is counted in cycles and no test
 * waits. The vectors keep growing across calls and across mixers, so a test that counts a second
 * phase clears the one it reads first.
 */
#include "audio/SystemAudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvela {
namespace {

using Buffer = SystemAudioMixer::Buffer;

// Cancels perfectly an echo that is the reference itself: microphone minus reference.
class Subtract final : public pelnor::AudioProcessingModule {
public:
    bool process_render(std::span<const float> frame, std::span<float> out) override {
        reference_.assign(frame.begin(), frame.end());
        std::ranges::copy(frame, out.begin());
        return true;
    }
    bool process_capture(std::span<const float> frame, std::span<float> out) override {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            out[i] = frame[i] - reference_[i];
        }
        return true;
    }

private:
    // The latest render frame. process_capture indexes it up to the capture frame's size, so a
    // render frame at least that long has to come first.
    std::vector<float> reference_;
};

// A mixer at 16 kHz, where conversion passes samples through, so outputs show the mix.
class SystemAudioMixerTest : public ::testing::Test {
protected:
    // The callbacks hold this fixture's address, so the mixer must not outlive the fixture. With
    // `echo` the mixer gets both the second converter and the canceller, without it neither.
    std::unique_ptr<SystemAudioMixer> make(bool microphone, bool echo) {
        SystemAudioMixer::Callbacks callbacks{
            .handler =
                [this](const std::shared_ptr<const PcmBuffer>& buffer, std::span<const float> s) {
                    delivered_.push_back(*buffer);
                    // Chunks are joined end to end here, while delivered_ keeps them apart.
                    samples_.insert(samples_.end(), s.begin(), s.end());
                },
            .onLevels = [this](float m, float s) { levels_.push_back({m, s}); },
            .onChannels = {},
            .onSilence = [this](double seconds) { silences_.push_back(seconds); },
            .log = [this](pelnor::LogLevel, std::string_view line) { lines_.emplace_back(line); },
        };
        return std::make_unique<SystemAudioMixer>(
            16'000, microphone, 10, AudioConverter::make(16'000, 1),
            echo ? AudioConverter::make(16'000, 1) : nullptr,
            echo ? std::make_unique<pelnor::EchoCanceller>(std::make_unique<Subtract>()) : nullptr,
            std::move(callbacks));
    }

    // Feeds `cycles` cycles of 10 ms, every buffer holding `channels` channels of `value`.
    void feed(SystemAudioMixer& mixer, std::vector<std::uint32_t> channels,
              std::vector<float> values, int cycles) {
        // `channels` and `values` run in parallel and need equal lengths. 10 ms at 16 kHz is 160
        // frames, so a two-channel buffer holds 320 samples.
        std::vector<std::vector<float>> data;
        std::vector<Buffer> buffers;
        for (std::size_t i = 0; i < channels.size(); ++i) {
            data.emplace_back(160 * channels[i], values[i]);
        }
        for (std::size_t i = 0; i < channels.size(); ++i) {
            buffers.push_back({channels[i], data[i]});
        }
        for (int c = 0; c < cycles; ++c) {
            mixer.process(buffers);
        }
    }

    std::vector<PcmBuffer> delivered_;
    std::vector<float> samples_;
    // Microphone energy first, system energy second.
    std::vector<std::pair<float, float>> levels_;
    std::vector<double> silences_;
    std::vector<std::string> lines_;
};

TEST_F(SystemAudioMixerTest, MixesChannelMeansAndClampsOnlyAMixOfSeveralBuffers) {
    struct Case {
        std::vector<std::uint32_t> channels;
        std::vector<std::vector<float>> frame; // one frame's samples per buffer
        float mixed;
    };
    // Two buffers add up after each is averaged: -0.9 and the mean -0.6 give -1.5, clamped to -1.
    // A lone 1.3 stays above 1 because there is nothing to add to it.
    for (const Case& c : {
             Case{{2}, {{0.5f, 0.7f}}, 0.6f},
             Case{{1}, {{1.3f}}, 1.3f},
             Case{{1, 1}, {{0.6f}, {0.7f}}, 1.0f},
             Case{{1, 2}, {{-0.9f}, {-0.5f, -0.7f}}, -1.0f},
             Case{{0, 1}, {{}, {1.3f}}, 1.3f}, // a buffer without channels is not mixed
         }) {
        // The fixture is shared by all cases, so without this the size check below would count
        // earlier chunks too.
        delivered_.clear();
        auto mixer = make(false, false);
        std::vector<std::vector<float>> data;
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            std::vector<float> one;
            // Repeats the frame with its channels interleaved: 0.5, 0.7, 0.5, 0.7 and so on. A
            // buffer without channels stays empty.
            for (int f = 0; f < 160; ++f) {
                one.insert(one.end(), c.frame[i].begin(), c.frame[i].end());
            }
            data.push_back(std::move(one));
        }
        std::vector<Buffer> buffers;
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            buffers.push_back({c.channels[i], data[i]});
        }
        // Ten cycles of 160 frames fill exactly one chunk of 1,600.
        for (int cycle = 0; cycle < 10; ++cycle) {
            mixer->process(buffers);
        }
        ASSERT_EQ(delivered_.size(), 1u);
        EXPECT_EQ(delivered_[0].samples.size(), 1'600u);
        EXPECT_EQ(delivered_[0].sampleRate, 16'000);
        EXPECT_FLOAT_EQ(delivered_[0].samples[0], c.mixed);
    }
}

TEST_F(SystemAudioMixerTest, DeliversTenthOfASecondChunksOnThePlainPath) {
    auto mixer = make(false, false);
    // 25 cycles are 4,000 frames: two chunks of 1,600 go out and the other 800 are not delivered.
    feed(*mixer, {2}, {0.25f}, 25);
    EXPECT_EQ(delivered_.size(), 2u);
    EXPECT_EQ(mixer->chunkFrames(), 1'600);
    EXPECT_NEAR(static_cast<double>(samples_.size()), 3'200.0, 32.0);
}

TEST_F(SystemAudioMixerTest, ReportsSilenceAtTenSecondsAndThenEveryMinute) {
    auto mixer = make(false, false);
    feed(*mixer, {2}, {0.0f}, 13'000); // 130 s
    ASSERT_EQ(silences_.size(), 3u);
    // The tolerance is just over one 10 ms cycle, the finest step in which the time can advance.
    EXPECT_NEAR(silences_[0], 10, 0.011);
    EXPECT_NEAR(silences_[1], 70, 0.011);
    EXPECT_NEAR(silences_[2], 130, 0.011);

    // Sound in between starts the count again; 0.00001 is sound.
    silences_.clear();
    feed(*mixer, {2}, {0.00001f}, 1);
    // 999 cycles are 9.99 s, one short of the report; the single cycle fed afterwards reaches 10
    // s.
    feed(*mixer, {2}, {0.0f}, 999);
    EXPECT_TRUE(silences_.empty());
    feed(*mixer, {2}, {0.0f}, 1);
    ASSERT_EQ(silences_.size(), 1u);
    EXPECT_NEAR(silences_[0], 10, 0.011);
}

TEST_F(SystemAudioMixerTest, LogsThePeakOfEveryBufferEveryFifteenSeconds) {
    auto mixer = make(true, false);
    // 14.99 s, so the line has to come with the very next cycle.
    feed(*mixer, {1, 2}, {0.5f, 0.7f}, 1'499);
    EXPECT_TRUE(lines_.empty());
    feed(*mixer, {1, 2}, {-0.25f, 0.1f}, 1);
    // The last cycle was quieter, yet 0.5 and 0.7 are reported: the peak spans the whole interval.
    EXPECT_EQ(lines_, std::vector<std::string>{"levels: 1ch peak 0.500, 2ch peak 0.700"});
    feed(*mixer, {1, 2}, {-0.25f, 0.1f}, 1'500);
    // Peaks start over after each line, and they are magnitudes: -0.25 shows as 0.250.
    EXPECT_EQ(lines_.back(), "levels: 1ch peak 0.250, 2ch peak 0.100");
    // With a microphone and no echo canceller, each cycle reports both energies.
    ASSERT_FALSE(levels_.empty());
    // Energy is the sum of squares over the cycle's 160 frames: 160 × 0.25² = 10 for the
    // microphone, 160 × 0.1² = 1.6 for the system sound.
    EXPECT_NEAR(levels_.back().first, 160 * 0.0625, 1e-3);
    EXPECT_NEAR(levels_.back().second, 160 * 0.01, 1e-3);
}

TEST_F(SystemAudioMixerTest, DropsCyclesWhoseLayoutChanged) {
    auto mixer = make(true, false);
    feed(*mixer, {1, 2}, {0.5f, 0.5f}, 5);
    // Twenty cycles would fill two chunks if they were mixed, so an empty delivered_ below shows
    // they were dropped.
    feed(*mixer, {2}, {0.5f}, 20);
    auto layouts = mixer->layouts();
    EXPECT_EQ(layouts.built, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(layouts.seen, (std::vector<std::uint32_t>{2}));
    EXPECT_TRUE(delivered_.empty());
    // The five cycles from before the change still count: with these five they make the ten of one
    // chunk.
    feed(*mixer, {1, 2}, {0.5f, 0.5f}, 5);
    EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(SystemAudioMixerTest, EchoPathDeliversTheCleanedMicrophonePlusTheSystemSound) {
    auto mixer = make(true, true);
    // Nothing comes out until the canceller has whole frames: a chunk is 0.1 s.
    feed(*mixer, {1, 2}, {0.5f, 0.2f}, 9);
    EXPECT_TRUE(delivered_.empty());
    feed(*mixer, {1, 2}, {0.5f, 0.2f}, 11);
    ASSERT_FALSE(delivered_.empty());
    EXPECT_EQ(delivered_[0].sampleRate, 16'000);
    // The microphone heard 0.5 with the system sound 0.2 in it: 0.3 of its own, plus 0.2.
    ASSERT_GT(samples_.size(), 1'000u);
    EXPECT_NEAR(samples_.back(), 0.5f, 1e-4);
    ASSERT_FALSE(levels_.empty());
    // On this path the energy covers a whole chunk, so it is divided by the chunk's samples. 0.3²
    // = 0.09 shows the echo is gone; with it left in, the result would be 0.5² = 0.25.
    EXPECT_NEAR(levels_.back().first / static_cast<float>(delivered_.back().samples.size()), 0.09,
                1e-3);

    // A cycle with one buffer takes the plain path even with the canceller there.
    delivered_.clear();
    auto single = make(true, true);
    // Ten cycles give exactly one chunk, and its first sample is the plain mean of the two
    // channels.
    feed(*single, {2}, {0.4f}, 10);
    ASSERT_EQ(delivered_.size(), 1u);
    EXPECT_FLOAT_EQ(delivered_[0].samples[0], 0.4f);
}

} // namespace
} // namespace corvela
