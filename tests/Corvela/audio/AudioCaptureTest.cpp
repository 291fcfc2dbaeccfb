/*
 * Drives AudioCapture with a fake sound server and a fake clock, so that half a minute of audio
 * passes without real waiting. A test starts the capture and pushes float samples into a named
 * source; the handler notes the size of each buffer and of its converted samples. The tests then
 * compare those sizes, the log lines and the server's open streams with what they expect. They
 * read the sizes right after a push, without waiting, and so rely on delivery before push()
 * returns. The last test calls the static conversion directly and opens no stream.
 */
#include "audio/AudioCapture.h"

#include "CapturedLog.h"
#include "FakeClock.h"
#include "platform/sound/FakeSoundServer.h"

#include <gtest/gtest.h>

#include <future>

namespace corvela {
namespace {

using namespace std::chrono_literals;
using Source = SoundServer::Source;

class AudioCaptureTest : public ::testing::Test {
protected:
    AudioCaptureTest() {
        // The default source already has the 16 kHz mono format of the output, while "usb" has to
        // be mixed down and resampled.
        server_->setSources({
            {1, "usb", "USB Microphone", 48'000, 2, false},
            {2, "builtin", "Built-in Audio", 16'000, 1, false},
            {3, "broken", "Broken", 0, 2, false},
        });
        server_->setDefaultSource("builtin");
        // Counts both forms of a buffer: the frames as the source delivered them and the mono
        // samples after conversion. For 0.1 s of "usb" that is 4'800 and about 1'600.
        capture_.handler = [this](const std::shared_ptr<const PcmBuffer>& buffer,
                                  std::span<const float> samples) {
            frames_.push_back(buffer->frames());
            samples_.push_back(samples.size());
        };
    }

    // Pushes `seconds` of 16 kHz mono audio of `value` to the default source in 0.1 s
    // buffers, the clock running along.
    void pushDefault(double seconds, float value) {
        // Adding 0.5 rounds to the nearest count, so a product just under a whole number loses no
        // buffer: 0.2 s gives 2.5, cut to 2 buffers.
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) {
            // The clock moves before the push, as a real buffer arrives once its 0.1 s has passed.
            clock_->advance(100ms);
            server_->push("builtin", std::vector<float>(1'600, value));
        }
    }

    std::shared_ptr<FakeSoundServer> server_ = std::make_shared<FakeSoundServer>();
    std::shared_ptr<pelnor::test::FakeClock> clock_ = std::make_shared<pelnor::test::FakeClock>();
    test::CapturedLog log_;
    // Built from the three members above, which therefore have to be declared before it.
    AudioCapture capture_{log_.function(), server_, clock_};
    std::vector<std::size_t> frames_;
    std::vector<std::size_t> samples_;
};

TEST_F(AudioCaptureTest, CutsAStereo48kInputInto100msBuffersOf16kMono) {
    AudioInputDevice usb{1, "usb", "USB Microphone"};
    ASSERT_TRUE(capture_.start(usb));
    EXPECT_TRUE(capture_.isRunning());
    EXPECT_EQ(log_.matching("input format"),
              std::vector<std::string>{"I [audio] input format 48000 Hz × 2 ch"});
    auto request = server_->request("usb");
    EXPECT_EQ(request.sampleRate, 48'000u);
    EXPECT_EQ(request.channels, 2u);

    // 0.25 s in odd pieces: two whole buffers, the rest waits.
    for (int piece = 0; piece < 5; ++piece) {
        // Each piece is 2'400 stereo frames, 0.05 s. Five make 12'000 frames: two buffers of 4'800
        // and a rest of 2'400, which the sixth piece below completes.
        server_->push("usb", std::vector<float>(2'400 * 2, 0.25f));
    }
    ASSERT_EQ(frames_, (std::vector<std::size_t>{4'800, 4'800}));
    for (std::size_t count : samples_) {
        // 0.1 s is 1'600 samples at 16 kHz. The resampler may hold some back at first, hence the
        // loose lower bound; the upper one leaves room for 16 more.
        EXPECT_LE(count, 1'616u);
        EXPECT_GE(count, 1'500u);
    }
    server_->push("usb", std::vector<float>(2'400 * 2, 0.25f));
    EXPECT_EQ(frames_.size(), 3u);
    // The resampler's state carries over: three buffers give about three buffers' worth.
    EXPECT_NEAR(samples_[0] + samples_[1] + samples_[2], 4'800.0, 40.0);

    capture_.stop();
    EXPECT_FALSE(capture_.isRunning());
    EXPECT_FALSE(server_->isOpen("usb"));
    EXPECT_EQ(capture_.device(), usb);
}

TEST_F(AudioCaptureTest, AStartWithoutADeviceKeepsTheLastSource) {
    ASSERT_TRUE(capture_.start(std::nullopt));
    EXPECT_TRUE(server_->isOpen("builtin"));
    ASSERT_TRUE(capture_.start(AudioInputDevice{1, "usb", "USB Microphone"}));
    EXPECT_FALSE(server_->isOpen("builtin"));
    // Without a device the capture stays on "usb", not the server's default. device() and
    // lastDevice() still report the request as it was made, so neither tells which source is open.
    ASSERT_TRUE(capture_.start(std::nullopt));
    EXPECT_TRUE(server_->isOpen("usb"));
    EXPECT_EQ(capture_.device(), std::nullopt);
    EXPECT_EQ(capture_.lastDevice(), std::nullopt);
}

TEST_F(AudioCaptureTest, FailedStartsLeaveTheCaptureStopped) {
    struct Case {
        const char* what;
        std::function<void(FakeSoundServer&)> arrange;
        std::optional<AudioInputDevice> device;
        AudioError error;
    };
    const AudioInputDevice gone{9, "gone", "Unplugged"};
    // Errors from the server keep its code and text. A missing default source and a rate of 0
    // share one error of the capture's own, as neither gives a format to record in.
    for (const Case& c : {
             Case{"unknown device", [](FakeSoundServer&) {}, gone,
                  AudioError::server(5, "No such entity")},
             Case{"no input at all", [](FakeSoundServer& s) { s.setDefaultSource(std::nullopt); },
                  std::nullopt, AudioError::pelnor(1, "Input device has no usable format")},
             Case{"source without a rate", [](FakeSoundServer&) {},
                  AudioInputDevice{3, "broken", "Broken"},
                  AudioError::pelnor(1, "Input device has no usable format")},
             Case{
                 "no server",
                 [](FakeSoundServer& s) { s.setDown(SoundServer::Error{6, "Connection refused"}); },
                 std::nullopt, AudioError::server(6, "Connection refused")},
             Case{"stream refused",
                  [](FakeSoundServer& s) { s.failOpen("builtin", {3, "Access denied"}); },
                  std::nullopt, AudioError::server(3, "Access denied")},
         }) {
        // A fresh server for each case, so that one case's outage or refusal does not reach the
        // next.
        auto server = std::make_shared<FakeSoundServer>();
        server->setSources({{2, "builtin", "Built-in Audio", 16'000, 1, false},
                            {3, "broken", "Broken", 0, 2, false}});
        server->setDefaultSource("builtin");
        c.arrange(*server);
        AudioCapture capture(log_.function(), server, clock_);
        auto started = capture.start(c.device);
        // error() may be read only after a failed start, so an unexpected success has to end the
        // test here.
        ASSERT_FALSE(started) << c.what;
        EXPECT_EQ(started.error(), c.error) << c.what;
        EXPECT_FALSE(capture.isRunning()) << c.what;
        EXPECT_FALSE(server->isOpen("builtin")) << c.what;
        // The requested device is remembered although the start failed.
        EXPECT_EQ(capture.lastDevice(), c.device) << c.what;
    }
}

TEST_F(AudioCaptureTest, AMutedInputWarnsEveryFiveSecondsOfAudioAfterTenSeconds) {
    ASSERT_TRUE(capture_.start(std::nullopt));
    // 300 buffers of zeros. The 10 s mark gives no warning yet, which leaves those at 15, 20, 25
    // and 30 s.
    pushDefault(30, 0.0f);
    EXPECT_EQ(log_.matching("input flat"),
              (std::vector<std::string>{
                  "W [audio] input flat for 15s (peak 0.0000): microphone muted, missing, or "
                  "taken by another app?",
                  "W [audio] input flat for 20s (peak 0.0000): microphone muted, missing, or "
                  "taken by another app?",
                  "W [audio] input flat for 25s (peak 0.0000): microphone muted, missing, or "
                  "taken by another app?",
                  "W [audio] input flat for 30s (peak 0.0000): microphone muted, missing, or "
                  "taken by another app?",
              }));
    EXPECT_EQ(log_.matching("over the last 15s"),
              (std::vector<std::string>{"I [audio] input peak 0.000 over the last 15s",
                                        "I [audio] input peak 0.000 over the last 15s"}));
    EXPECT_TRUE(log_.matching("first audible").empty());
}

TEST_F(AudioCaptureTest, AudibleMeansLouderThanTwoThousandths) {
    ASSERT_TRUE(capture_.start(std::nullopt));
    // A peak of exactly 0.002 still counts as quiet.
    pushDefault(1, 0.002f);
    EXPECT_TRUE(log_.matching("first audible").empty());
    pushDefault(0.2, 0.5f);
    // The loud part ends at 1.2 s and the audio at 13.2 s. At the 10 s mark the silence is 8.8 s
    // old, and the 15 s mark is not reached.
    pushDefault(12, 0.0f);
    EXPECT_EQ(log_.matching("first audible"),
              std::vector<std::string>{"I [audio] first audible input, peak 0.500"});
    // Quiet counts from the last audible buffer, so 12 s of silence after it pass 10 s only
    // at the end, between the 5-second marks of audio: no warning.
    EXPECT_TRUE(log_.matching("input flat").empty());
}

TEST_F(AudioCaptureTest, AStreamLostWithTheServerComesBackByItself) {
    std::promise<void> resumed;
    std::vector<bool> interruptions;
    // The stream may come back on another thread. The vector is filled before the promise is set,
    // so the test can read it once the future is ready. A second resume would make set_value()
    // throw.
    capture_.onInterruption = [&](bool began) {
        interruptions.push_back(began);
        if (!began) {
            resumed.set_value();
        }
    };
    ASSERT_TRUE(capture_.start(std::nullopt));
    // The server goes down before the stream ends, so that reopening cannot succeed until it is
    // back.
    server_->setDown(SoundServer::Error{6, "Connection refused"});
    server_->end("builtin", {6, "Connection refused"});
    EXPECT_EQ(log_.matching("input stream ended"),
              std::vector<std::string>{
                  "W [audio] input stream ended (Connection refused): trying again every second"});

    server_->setDown(std::nullopt);
    // One second of fake time makes the next attempt due; the ten seconds below are real time, a
    // limit for it to finish.
    clock_->advance(1s);
    ASSERT_EQ(resumed.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(interruptions, (std::vector<bool>{true, false}));
    EXPECT_TRUE(server_->isOpen("builtin"));
    EXPECT_TRUE(capture_.isRunning());
    pushDefault(0.1, 0.3f);
    EXPECT_EQ(frames_.size(), 1u);
}

TEST_F(AudioCaptureTest, ConversionCapacityFollowsTheRate) {
    auto converter = AudioConverter::make(44'100, 1);
    ASSERT_TRUE(converter);
    PcmBuffer buffer{44'100, 1, std::vector<float>(4'410, 0.1f)};
    std::size_t total = 0;
    // One converter serves all ten rounds, so samples held back in one come out in a later one.
    // Only the total for 1 s, 16'000 samples, is checked closely.
    for (int i = 0; i < 10; ++i) {
        auto samples = AudioCapture::convert(buffer, *converter);
        EXPECT_LE(samples.size(), 1'616u);
        total += samples.size();
    }
    EXPECT_NEAR(static_cast<double>(total), 16'000.0, 40.0);
    // A buffer in another format than the converter's gives nothing.
    EXPECT_TRUE(
        AudioCapture::convert(PcmBuffer{48'000, 2, std::vector<float>(96, 0)}, *converter).empty());
}

} // namespace
} // namespace corvela
