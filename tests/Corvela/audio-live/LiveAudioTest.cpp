/*
 * Runs the audio captures against a real PulseAudio daemon: speech is synthesised to a WAV file,
 * played into a sink, captured again and compared with the file. Received gathers what a capture
 * delivers, and the tests wait on it before playing, so that the stream already runs, and after
 * playing, so that the tail arrives. readWav16k() brings the file to the capture's 16 kHz mono
 * format, and found() scores the match by correlation. Further tests unplug the microphone,
 * restart the daemon or do without one, and the last samples a stalled main thread.
 */
#include "PulseDaemon.h"

#include "CapturedLog.h"
#include "audio/AudioCapture.h"
#include "audio/StallWatch.h"
#include "audio/SystemAudioCapture.h"
#include "platform/sound/PulseSoundServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// 16 kHz mono samples that a capture delivered, with a wait for enough of them.
class Received {
public:
    AudioHandler handler() {
        // The handler holds a plain pointer to this object, so a Received has to outlive the
        // capture it is given to. It must be called from a thread other than the one in
        // waitForMore(), which blocks without running an event loop.
        return [this](const std::shared_ptr<const PcmBuffer>& buffer, std::span<const float> s) {
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), s.begin(), s.end());
            buffers_.push_back(buffer->frames());
            changed_.notify_all();
        };
    }
    // Waits until `count` more samples than now have come; false after 20 s.
    bool waitForMore(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The target counts from the moment of the call, not from the start of the capture: with
        // 5'000 samples present and a count of 1'600, the wait ends at 6'600. At 16 kHz, 1'600
        // samples are a tenth of a second.
        const std::size_t target = samples_.size() + count;
        return changed_.wait_for(lock, 20s, [&] { return samples_.size() >= target; });
    }
    std::vector<float> samples() {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    // Frames per delivered buffer as the capture read them, at the device's own rate, while
    // samples() holds the converted 16 kHz sound.
    std::vector<std::size_t> buffers() {
        std::lock_guard lock(mutex_);
        return buffers_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<float> samples_;
    std::vector<std::size_t> buffers_;
};

// The samples of a 16-bit PCM WAV file, as 16 kHz mono.
std::vector<float> readWav16k(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    std::uint32_t rate = 0;
    std::uint16_t channels = 1;
    std::vector<float> samples;
    // The chunks follow the 12-byte RIFF header. Each starts with a 4-byte id and a 4-byte size,
    // so fewer than 8 remaining bytes end the walk.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        const std::string id(&bytes[at], 4);
        if (id == "fmt ") {
            std::memcpy(&channels, &bytes[at + 10], 2);
            std::memcpy(&rate, &bytes[at + 12], 4);
        } else if (id == "data") {
            // A size that claims more than the file holds is cut to the bytes present, so the loop
            // below stays inside the buffer.
            size = std::min<std::uint32_t>(size, static_cast<std::uint32_t>(bytes.size() - at - 8));
            // Only the first channel is kept: a stereo file advances 4 bytes per sample and skips
            // the right channel's 2.
            for (std::size_t i = 0; i + 2 <= size; i += 2u * channels) {
                std::int16_t value = 0;
                std::memcpy(&value, &bytes[at + 8 + i], 2);
                samples.push_back(static_cast<float>(value) / 32'768.0f);
            }
        }
        // Chunks are padded to an even length, so a chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    auto converter = AudioConverter::make(rate, 1);
    PcmBuffer buffer{static_cast<double>(rate), 1, samples};
    // The second argument is the expected length at 16 kHz plus one second: 44'100 samples at
    // 22'050 Hz give 32'000 + 16'000.
    return converter->convert(buffer, samples.size() * 16'000 / rate + 16'000);
}

// The best normalised correlation of `reference` inside `captured`, and its offset in
// samples.
std::pair<double, std::size_t> bestMatch(const std::vector<float>& reference,
                                         const std::vector<float>& captured) {
    double best = 0;
    std::size_t at = 0;
    double referenceEnergy = 0;
    for (float r : reference) {
        referenceEnergy += r * r;
    }
    // Lags and samples both advance by 4, which makes the search about 16 times cheaper and still
    // places a match to within a quarter of a millisecond. A capture shorter than the reference
    // never enters the loop and yields a score of 0.
    for (std::size_t lag = 0; lag + reference.size() <= captured.size(); lag += 4) {
        double dot = 0;
        double energy = 0;
        for (std::size_t i = 0; i < reference.size(); i += 4) {
            dot += reference[i] * captured[lag + i];
            energy += captured[lag + i] * captured[lag + i];
        }
        // The sums above take every fourth sample while referenceEnergy covers all of them, hence
        // the division by 4. The score does not depend on loudness, so a quieter copy still scores
        // near 1. Silence in the capture scores 0 instead of dividing by zero.
        const double score = energy > 0 ? dot / std::sqrt(energy * referenceEnergy / 4) : 0;
        if (score > best) {
            best = score;
            at = lag;
        }
    }
    return {best, at};
}

struct Found {
    double best = 0; // the best correlation of one of the reference's spoken half-seconds
};

// How well the reference's spoken half-seconds are found in `captured`. A busy machine drops
// fragments of the streams (the test daemon runs without real-time priority), which spoils
// the windows around them only, so the best window tells.
Found found(const std::vector<float>& reference, const std::vector<float>& captured) {
    // Half a second at 16 kHz.
    constexpr std::size_t kWindow = 8'000;
    double total = 0;
    for (float r : reference) {
        total += r * r;
    }
    const double average = total / static_cast<double>(reference.size());
    Found result;
    // A remainder shorter than one window is left out.
    for (std::size_t at = 0; at + kWindow <= reference.size(); at += kWindow) {
        std::vector<float> window(reference.begin() + static_cast<std::ptrdiff_t>(at),
                                  reference.begin() + static_cast<std::ptrdiff_t>(at + kWindow));
        double energy = 0;
        for (float r : window) {
            energy += r * r;
        }
        // Pauses would match almost anything quiet, so a window counts only with at least a
        // quarter of the reference's mean energy: with an average of 0.04, windows below 0.01 are
        // skipped.
        if (energy / kWindow < average / 4) {
            continue;
        }
        result.best = std::max(result.best, bestMatch(window, captured).first);
    }
    return result;
}

class LiveAudioTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so each test can rely on the daemon
    // and the speech file.
    void SetUp() override {
        ASSERT_TRUE(daemon_.start());
        server_ = std::make_shared<PulseSoundServer>(daemon_.server());
        speech_ = daemon_.folder() + "/speech.wav";
        ASSERT_EQ(daemon_.run("espeak-ng -w '" + speech_ +
                              "' 'the meeting will start at nine tomorrow morning'"),
                  0);
    }

    // Returns once paplay has ended. A failed assertion leaves only this helper; the calling test
    // goes on.
    void play(const std::string& file, const std::string& sink) {
        ASSERT_EQ(daemon_.run("paplay -d " + sink + " '" + file + "'"), 0);
    }

    // Declared first and so destroyed last: the members below are gone before the daemon is
    // stopped.
    test::PulseDaemon daemon_;
    std::shared_ptr<PulseSoundServer> server_;
    std::string speech_;
    test::CapturedLog log_;
    Received received_;
};

TEST_F(LiveAudioTest, ListsTheMicrophoneAndNotTheMonitors) {
    // The server is set for the whole class, not for one object, so the test takes it back at its
    // end.
    AudioInputDevice::useServer(server_);
    auto devices = AudioInputDevice::available();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].uid, "mic");
    EXPECT_EQ(devices[0].name, "Microphone");
    EXPECT_EQ(AudioInputDevice::systemDefault(), devices[0]);
    EXPECT_EQ(AudioInputDevice::choose("gone"), devices[0]);
    AudioInputDevice::useServer(nullptr);
}

TEST_F(LiveAudioTest, PlayedSpeechComesBackThroughTheMonitor) {
    SystemAudioCapture capture(server_);
    capture.log = log_.function();
    capture.handler = received_.handler();
    ASSERT_TRUE(capture.start(std::nullopt));
    // Playing starts only once sound is flowing, or the first words could be lost before the
    // stream runs.
    ASSERT_TRUE(received_.waitForMore(1'600));
    play(speech_, "speaker");
    // Another half second after playback lets the end of the speech come through before the
    // capture stops.
    ASSERT_TRUE(received_.waitForMore(8'000));
    capture.stop();

    const auto reference = readWav16k(speech_);
    // More than one second guarantees at least two full windows to compare.
    ASSERT_GT(reference.size(), 16'000u);
    // Unrelated audio scores near 0; speech through a busy machine's daemon, 0.8 to 0.99.
    EXPECT_GT(found(reference, received_.samples()).best, 0.7);
    EXPECT_FALSE(log_.matching("first IO callback: 1 buffer(s) [2ch/").empty());
}

TEST_F(LiveAudioTest, CapturesTheMicrophoneAndTheSystemAudioTogether) {
    SystemAudioCapture capture(server_);
    std::atomic<float> microphoneEnergy = 0;
    capture.handler = received_.handler();
    capture.log = log_.function();
    capture.onLevels = [&](float microphone, float) {
        microphoneEnergy = std::max(microphoneEnergy.load(), microphone);
    };
    AudioInputDevice mic{2, "mic", "Microphone"};
    ASSERT_TRUE(capture.start(mic));
    EXPECT_TRUE(capture.includesMicrophone());
    ASSERT_TRUE(received_.waitForMore(1'600));
    const std::string tone = daemon_.folder() + "/tone.wav";
    // The tone is made at the microphone's own 44'100 Hz and kept quiet, so that it registers in
    // the microphone's level without drowning the speech in the mix.
    ASSERT_EQ(daemon_.run("sox -n -r 44100 -c 1 -b 16 '" + tone + "' synth 2 sine 440 vol 0.02"),
              0);
    ASSERT_EQ(
        daemon_.run("paplay -d micsink '" + tone + "' & paplay -d speaker '" + speech_ + "'; wait"),
        0);
    ASSERT_TRUE(received_.waitForMore(8'000));
    capture.stop();

    // The monitor's rate follows the microphone's, and the speech is in what was delivered.
    EXPECT_FALSE(log_.matching("running at 44100 Hz, 4410-frame chunks").empty());
    EXPECT_FALSE(log_.matching("first IO callback: 2 buffer(s) [1ch/").empty());
    EXPECT_GT(found(readWav16k(speech_), received_.samples()).best, 0.6);
    // Silence would be far below this; the tone alone is about 0.3 per chunk.
    EXPECT_GT(microphoneEnergy.load(), 0.005f);
}

TEST_F(LiveAudioTest, CapturesMicrophonesOfOddFormats) {
    struct Case {
        AudioInputDevice device;
        const char* format;
        std::size_t frames;
    };
    // Both cases deliver a tenth of a second per buffer: 4'410 frames at 44'100 Hz and 4'800 at
    // 48'000 Hz. The second opens a sink's monitor by its uid to get a stereo source.
    for (const Case& c :
         {Case{{2, "mic", "Microphone"}, "input format 44100 Hz × 1 ch", 4'410},
          Case{{0, "speaker.monitor", "Monitor"}, "input format 48000 Hz × 2 ch", 4'800}}) {
        Received received;
        AudioCapture capture(log_.function(), server_);
        capture.handler = received.handler();
        ASSERT_TRUE(capture.start(c.device)) << c.format;
        ASSERT_TRUE(received.waitForMore(16'000)) << c.format;
        capture.stop();
        EXPECT_FALSE(log_.matching(c.format).empty()) << c.format;
        for (std::size_t frames : received.buffers()) {
            EXPECT_EQ(frames, c.frames) << c.format;
        }
        const std::size_t total = received.samples().size();
        const std::size_t buffers = received.buffers().size();
        // Each tenth of a second should become 1'600 samples at 16 kHz. Only the average is
        // checked, so single conversions may come out a little longer or shorter.
        EXPECT_NEAR(static_cast<double>(total) / static_cast<double>(buffers), 1'600.0, 20.0);
    }
}

TEST_F(LiveAudioTest, AVanishingMicrophoneIsReportedOrReplaced) {
    // The system capture reports that its device changed, once.
    std::promise<std::string> changed;
    SystemAudioCapture capture(server_);
    capture.handler = received_.handler();
    // A promise takes one value, so a second report would throw from set_value().
    capture.onConfigurationChanged = [&](const std::string& reason) { changed.set_value(reason); };
    ASSERT_TRUE(capture.start(AudioInputDevice{2, "mic", "Microphone"}));
    ASSERT_TRUE(received_.waitForMore(1'600));

    // The microphone capture goes on, from the source the server moves it to.
    Received alone;
    AudioCapture microphone(log_.function(), server_);
    microphone.handler = alone.handler();
    ASSERT_TRUE(microphone.start(AudioInputDevice{2, "mic", "Microphone"}));
    ASSERT_TRUE(alone.waitForMore(1'600));

    daemon_.unplugMicrophone();
    // The promise keeps its value, so a report that came before this line is not lost.
    auto reason = changed.get_future();
    ASSERT_EQ(reason.wait_for(10s), std::future_status::ready);
    EXPECT_NE(reason.get().find("→"), std::string::npos);
    EXPECT_TRUE(alone.waitForMore(8'000));
    EXPECT_TRUE(microphone.isRunning());
}

TEST_F(LiveAudioTest, TheMicrophoneComesBackWithARestartedServer) {
    std::promise<void> back;
    std::vector<bool> interruptions;
    AudioCapture capture(log_.function(), server_);
    capture.handler = received_.handler();
    capture.onInterruption = [&](bool began) {
        // The value is set after the push, so once the future is ready the test can read both
        // entries without a lock.
        interruptions.push_back(began);
        if (!began) {
            back.set_value();
        }
    };
    ASSERT_TRUE(capture.start(std::nullopt));
    ASSERT_TRUE(received_.waitForMore(1'600));
    daemon_.stop();
    // The capture has to notice the loss before the daemon returns, or there might be no
    // interruption to report. The new daemon serves at the same socket path, so server_ stays
    // valid.
    ASSERT_TRUE(log_.waitFor("input stream ended"));
    ASSERT_TRUE(daemon_.start());
    auto resumed = back.get_future();
    ASSERT_EQ(resumed.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(interruptions, (std::vector<bool>{true, false}));
    EXPECT_TRUE(received_.waitForMore(1'600));
}

TEST(LiveAudioWithoutServer, StartsFailWithTheServersError) {
    auto server = std::make_shared<PulseSoundServer>("unix:/nonexistent/pulse/native");
    AudioCapture microphone({}, server);
    auto started = microphone.start(std::nullopt);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().domain, "PulseAudio");
    SystemAudioCapture system(server);
    auto systemStarted = system.start(std::nullopt);
    ASSERT_FALSE(systemStarted);
    // rfind() with position 0 tests for a prefix; the server's own reason after the bracket is
    // left open.
    EXPECT_EQ(systemStarted.error().description.rfind("find the default output failed (", 0), 0u);
}

// Keeps the main thread busy in this program's own code, looking at the time only now and
// then, so that a sample finds it here.
void spin(std::chrono::milliseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    // Volatile keeps the compiler from dropping the loop. The value settles at 2, since 2 * 0.5 +
    // 1 is 2, and so never overflows.
    volatile double sink = 0;
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 1'000'000; ++i) {
            sink = sink * 0.5 + 1.0;
        }
    }
}

TEST(LiveStallWatch, SamplesABusyMainThread) {
    int argc = 1;
    char name[] = "test_corvela_audio_live";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    test::CapturedLog log;
    // The process's one watch outlives this test, so what its report writes to is shared with
    // it; the watch logs a stall before it reports it, so the wait is for the report.
    auto reports = std::make_shared<std::atomic<int>>(0);
    StallWatch::start(log.function(), [reports](double, const std::string&) { ++*reports; });
    // The stall begins from the event loop after half a second of normal answers, and lasts far
    // beyond the 0.3 s at which the sample is expected.
    QTimer::singleShot(500, [] { spin(1'500ms); });
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (*reports == 0 && std::chrono::steady_clock::now() < deadline) {
        // Keeps the main thread answering apart from the spin, so just one stall should be
        // reported.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(*reports, 1);
    auto lines = log.matching("did not answer");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("after 0.3 s it was at: "), std::string::npos) << lines[0];
    // The module name with an offset shows that the sample landed in this program's code and not
    // in a library.
    EXPECT_NE(lines[0].find("test_corvela_audio_live+0x"), std::string::npos) << lines[0];
}

} // namespace
} // namespace corvela
