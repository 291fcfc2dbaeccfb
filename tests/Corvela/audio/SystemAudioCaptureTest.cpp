/*
 * Drives a system audio capture against a fake sound server and a fake clock, so that slow
 * devices, silence and lost streams can be played through without waiting for real time. A test
 * starts the capture, pushes audio into the server or advances the clock, and then waits for the
 * capture to catch up, with flush() or by waiting for a log line, before it checks anything.
 * Results arrive through callbacks, which the fixture collects under a mutex, and through the log
 * text, which many tests match word for word. Changing a log message of the capture therefore
 * breaks tests here.
 */
#include "audio/SystemAudioCapture.h"

#include "CapturedLog.h"
#include "FakeClock.h"
#include "platform/sound/FakeSoundServer.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// The same name stands in the source list and in the default output; that match is how the
// monitor's sample rate can be found.
const std::string kMonitor = "speaker.monitor";

class SystemAudioCaptureTest : public ::testing::Test {
protected:
    SystemAudioCaptureTest() {
        server_->setSources({
            {1, mic_.uid, mic_.name, 16'000, 1, false},
            {2, kMonitor, "Monitor of Speaker", 48'000, 2, true},
        });
        server_->setDefaultOutput(SoundServer::Output{"speaker", "Speaker", kMonitor});
        capture_.log = log_.function();
        // The buffer is copied whole, while of the second argument only the length is added up.
        // The lock is needed because the test's thread reads these members too.
        capture_.handler = [this](const std::shared_ptr<const PcmBuffer>& buffer,
                                  std::span<const float> samples) {
            std::lock_guard lock(mutex_);
            buffers_.push_back(*buffer);
            samples_ += samples.size();
        };
        capture_.onMicrophoneFailed = [this](const std::string& name) {
            std::lock_guard lock(mutex_);
            failed_.push_back(name);
        };
    }

    // Stops the capture while everything its callbacks use still exists: mutex_, buffers_ and
    // failed_ are declared after capture_ and so are destroyed before it.
    ~SystemAudioCaptureTest() override { capture_.stop(); }

    // Pushes `seconds` of audio into the monitor (48 kHz stereo) and, when it is open, the
    // microphone (16 kHz mono), then waits until the capture processed it.
    void play(double seconds, float system, float microphone = 0) {
        // Each round is 10 ms: 160 frames at 16 kHz and 480 stereo frames at 48 kHz. Adding 0.5
        // rounds to the nearest count, since a product such as 0.29 * 100 can end just below 29
        // and would be cut to 28.
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5); ++i) {
            server_->push(mic_.uid, std::vector<float>(160, microphone));
            server_->push(kMonitor, std::vector<float>(480 * 2, system));
        }
        capture_.flush();
    }

    // Waits until the `builds`th build runs, its watchdog set.
    bool running(std::size_t builds) { return log_.waitFor("running at", builds); }

    std::size_t delivered() {
        std::lock_guard lock(mutex_);
        return buffers_.size();
    }

    // A microphone of its own per test: the memory of a failed microphone is process-wide.
    AudioInputDevice mic_{
        1, std::string("mic-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(),
        "USB Microphone"};
    std::shared_ptr<FakeSoundServer> server_ = std::make_shared<FakeSoundServer>();
    std::shared_ptr<pelnor::test::FakeClock> clock_ = std::make_shared<pelnor::test::FakeClock>();
    test::CapturedLog log_;
    // Has to come after server_ and clock_, which its initializer uses; members are built in the
    // order of their declaration.
    SystemAudioCapture capture_{server_, clock_};
    std::mutex mutex_;
    std::vector<PcmBuffer> buffers_;
    std::size_t samples_ = 0;
    std::vector<std::string> failed_;
};

TEST_F(SystemAudioCaptureTest, CapturesTheMonitorOfTheDefaultOutput) {
    ASSERT_TRUE(capture_.start(std::nullopt));
    EXPECT_TRUE(capture_.isRunning());
    EXPECT_FALSE(capture_.isStarting());
    EXPECT_FALSE(capture_.includesMicrophone());
    // While the capture runs, one silent playback is open on the server; it has to be gone again
    // after the teardown.
    EXPECT_EQ(server_->silentPlaybacks(), 1);
    EXPECT_FALSE(server_->request(kMonitor).movable);
    EXPECT_EQ(server_->request(kMonitor).sampleRate, 48'000u);
    EXPECT_FALSE(log_.matching("capture 1 created (clock speaker)").empty());
    EXPECT_FALSE(log_.matching("running at 48000 Hz, 4800-frame chunks").empty());
    // The clock did not move during the start, so the note on its length, which a slow start logs,
    // is missing.
    EXPECT_TRUE(log_.matching("the start took").empty());

    play(0.25, 0.5f);
    // 480 frames of 2 channels with 4-byte samples make 3840 bytes. The line comes once, although
    // 25 pushes arrive.
    EXPECT_EQ(
        log_.matching("first IO callback"),
        std::vector<std::string>{"I first IO callback: 1 buffer(s) [2ch/3840B] → 480 frames"});
    // 0.25 s are 12000 frames: two chunks of 4800 are delivered, and the remaining 2400 wait for
    // more audio.
    ASSERT_EQ(delivered(), 2u);
    EXPECT_EQ(buffers_[0].frames(), 4'800u);
    EXPECT_EQ(buffers_[0].sampleRate, 48'000);
    // The two chunks last 0.2 s, which is 3200 samples at 16 kHz: the second argument of the
    // handler has another rate than the buffer. The tolerance leaves room for the resampling.
    EXPECT_NEAR(static_cast<double>(samples_), 3'200.0, 40.0);

    capture_.stop();
    EXPECT_FALSE(capture_.isRunning());
    // That stop() has returned does not yet show that the streams are closed, so this is waited
    // for before the server is asked.
    EXPECT_TRUE(capture_.waitForTeardown(5));
    EXPECT_FALSE(server_->isOpen(kMonitor));
    EXPECT_EQ(server_->silentPlaybacks(), 0);
    play(0.2, 0.5f);
    // Neither the new audio nor the 2400 frames left over from before are delivered after the
    // stop.
    EXPECT_EQ(delivered(), 2u);
}

TEST_F(SystemAudioCaptureTest, StartFailuresLeaveNothingOpen) {
    struct Case {
        const char* what;
        std::function<void(FakeSoundServer&)> arrange;
        AudioError error;
    };
    for (const Case& c : {
             Case{"no output", [](FakeSoundServer& s) { s.setDefaultOutput(std::nullopt); },
                  AudioError::pelnor(10, "no output device")},
             Case{
                 "no server",
                 [](FakeSoundServer& s) { s.setDown(SoundServer::Error{6, "Connection refused"}); },
                 AudioError::server(6, "find the default output failed (6: Connection refused)")},
             Case{"monitor refused",
                  [](FakeSoundServer& s) { s.failOpen(kMonitor, {3, "Access denied"}); },
                  AudioError::server(3, "create monitor stream failed (3: Access denied)")},
         }) {
        // Each case has its own server and capture, so an arranged failure cannot reach the next
        // case. The expected messages name the failed step, with the server's code and text in
        // brackets.
        auto server = std::make_shared<FakeSoundServer>();
        server->setDefaultOutput(SoundServer::Output{"speaker", "Speaker", kMonitor});
        c.arrange(*server);
        SystemAudioCapture capture(server, clock_);
        auto started = capture.start(std::nullopt);
        ASSERT_FALSE(started) << c.what;
        EXPECT_EQ(started.error(), c.error) << c.what;
        EXPECT_FALSE(capture.isRunning()) << c.what;
        EXPECT_FALSE(capture.isStarting()) << c.what;
        EXPECT_TRUE(capture.waitForTeardown(5)) << c.what;
        EXPECT_FALSE(server->isOpen(kMonitor)) << c.what;
        // Whatever a start had already opened when it failed must be undone, the silent playback
        // included.
        EXPECT_EQ(server->silentPlaybacks(), 0) << c.what;
    }
}

TEST_F(SystemAudioCaptureTest, ChunksAreATenthOfTheRate) {
    struct Case {
        std::optional<std::uint32_t> monitorRate;
        const char* line;
    };
    for (const Case& c : {Case{44'100, "running at 44100 Hz, 4410-frame chunks"},
                          Case{std::nullopt, "running at 48000 Hz, 4800-frame chunks"}}) {
        // Without this, a line logged by the earlier case could satisfy the match.
        log_.clear();
        std::vector<SoundServer::Source> sources;
        // Without a rate the monitor is missing from the source list, though the default output
        // still names it; the capture then assumes 48000 Hz, so 4800 frames a chunk.
        if (c.monitorRate) {
            sources.push_back({2, kMonitor, "Monitor", *c.monitorRate, 2, true});
        }
        server_->setSources(sources);
        // In the second round the first capture is still running: a start replaces it and needs no
        // stop() before.
        ASSERT_TRUE(capture_.start(std::nullopt));
        EXPECT_FALSE(log_.matching(c.line).empty()) << c.line;
    }
}

TEST_F(SystemAudioCaptureTest, WatchdogRebuildsTwiceThenWaits) {
    bool waiting = false;
    bool firstAudio = false;
    capture_.onWaitingForPermission = [&] { waiting = true; };
    capture_.onFirstAudio = [&] { firstAudio = true; };
    ASSERT_TRUE(capture_.start(std::nullopt));
    for (int attempt = 1; attempt <= 2; ++attempt) {
        clock_->advance(2500ms);
        // The next advance may come only once the rebuilt capture has set its watchdog. Time that
        // passes earlier would not count for it, and the next attempt would not come.
        ASSERT_TRUE(running(static_cast<std::size_t>(attempt) + 1));
        EXPECT_EQ(log_.matching("rebuilding the capture").back(),
                  "I no audio after 2.5 s: rebuilding the capture (attempt " +
                      std::to_string(attempt) + ")");
    }
    clock_->advance(2500ms);
    // The third silent period brings no rebuild whose log line could be waited for, so flush()
    // takes its place.
    capture_.flush();
    EXPECT_TRUE(waiting);
    EXPECT_EQ(log_.matching("waiting for").size(), 1u);
    // The first start and two rebuilds make three opens; waiting adds none.
    EXPECT_EQ(server_->opens(kMonitor), 3);

    play(0.1, 0.5f);
    EXPECT_TRUE(firstAudio);
    // Once audio flows the watchdog of a later start finds cycles and does nothing.
    clock_->advance(10s);
    capture_.flush();
    EXPECT_EQ(server_->opens(kMonitor), 3);
}

TEST_F(SystemAudioCaptureTest, AMicrophoneThatBringsNoAudioIsGivenUpAndRemembered) {
    ASSERT_TRUE(capture_.start(mic_));
    EXPECT_TRUE(capture_.includesMicrophone());
    clock_->advance(2500ms);
    ASSERT_TRUE(running(2));
    EXPECT_FALSE(log_.matching("rebuilding the capture (attempt 1)").empty());
    // The first rebuild tries the microphone again. Only the second leaves it out, so its count of
    // opens stays at 2 from then on.
    EXPECT_EQ(server_->opens(mic_.uid), 2);

    clock_->advance(2500ms);
    ASSERT_TRUE(running(3));
    EXPECT_FALSE(log_.matching("rebuilding without USB Microphone (attempt 2)").empty());
    EXPECT_EQ(capture_.restarts, 2);
    EXPECT_FALSE(capture_.includesMicrophone());
    EXPECT_EQ(capture_.givenUp(), mic_);
    EXPECT_EQ(server_->opens(mic_.uid), 2);

    play(0.1, 0.5f);
    // The failure is reported only once system audio flows without the microphone. Until then
    // givenUp() holds the device, and the report clears it.
    EXPECT_EQ(failed_, std::vector<std::string>{"USB Microphone"});
    EXPECT_FALSE(capture_.givenUp());
    EXPECT_FALSE(
        log_.matching("the system audio runs without USB Microphone: that microphone did not start")
            .empty());

    // Within 300 s a start drops that microphone at once; after them it is tried again.
    ASSERT_TRUE(capture_.start(mic_));
    EXPECT_FALSE(capture_.includesMicrophone());
    EXPECT_FALSE(
        log_.matching("USB Microphone did not start a moment ago: system audio alone").empty());
    // A start that drops the remembered microphone reports it again, this time without waiting for
    // audio.
    EXPECT_EQ(failed_.size(), 2u);
    clock_->advance(300s);
    ASSERT_TRUE(capture_.start(mic_));
    EXPECT_TRUE(capture_.includesMicrophone());
}

TEST_F(SystemAudioCaptureTest, ASlowMicrophoneIsWaitedForThenDroppedAfterTheStart) {
    std::vector<std::string> slow;
    capture_.onMicrophoneSlow = [&](const std::string& name) { slow.push_back(name); };
    server_->holdOpen(mic_.uid);
    // The start blocks while the server holds the microphone's open, so it runs on a thread of its
    // own and this one can move the clock.
    auto started = std::async(std::launch::async, [&] { return capture_.start(mic_); });
    // The clock may move only once the open is really held, or the seconds would not count as part
    // of the start.
    server_->waitUntilHeld(mic_.uid);
    clock_->advance(3s);
    capture_.flush();
    EXPECT_EQ(slow, std::vector<std::string>{"USB Microphone"});
    EXPECT_FALSE(
        log_.matching("the device has not started after 3 s: waiting for USB Microphone").empty());
    clock_->advance(6s);
    server_->release(mic_.uid);
    ASSERT_TRUE(started.get());
    EXPECT_FALSE(log_.matching("(the start took 9.0 s)").empty());

    // After 3 s + 6 s of waiting, half a second without a cycle is enough to drop the microphone,
    // instead of the usual 2.5 s.
    clock_->advance(500ms);
    ASSERT_TRUE(running(2));
    EXPECT_FALSE(log_.matching("USB Microphone did not start (the sound server waited 9.0 s, no "
                               "IO cycle): rebuilding with the system audio alone")
                     .empty());
    // This rebuild does not count as a restart, unlike those of the watchdog after a normal start.
    EXPECT_EQ(capture_.restarts, 0);
    EXPECT_FALSE(capture_.includesMicrophone());
}

TEST_F(SystemAudioCaptureTest, StopDuringAStartCancelsIt) {
    server_->holdOpen(kMonitor);
    auto started = std::async(std::launch::async, [&] { return capture_.start(mic_); });
    server_->waitUntilHeld(kMonitor);
    EXPECT_TRUE(capture_.isStarting());
    // stop() must return while the start is still held: the release comes only afterwards, so a
    // stop() that waited for the start would never end.
    capture_.stop();
    server_->release(kMonitor);
    auto result = started.get();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancellation());
    EXPECT_FALSE(capture_.isStarting());
    EXPECT_FALSE(capture_.isRunning());
    EXPECT_TRUE(capture_.waitForTeardown(5));
    EXPECT_FALSE(server_->isOpen(kMonitor));
    // The monitor is opened first, and the start notices the stop before it goes on to the
    // microphone.
    EXPECT_EQ(server_->opens(mic_.uid), 0);
}

TEST_F(SystemAudioCaptureTest, StopWhileTheMicrophoneOpensCancelsTheStart) {
    server_->holdOpen(mic_.uid);
    auto started = std::async(std::launch::async, [&] { return capture_.start(mic_); });
    server_->waitUntilHeld(mic_.uid);
    capture_.stop();
    server_->release(mic_.uid);
    // The start sees the stop only after the last stream opened, with everything built.
    ASSERT_EQ(started.wait_for(60s), std::future_status::ready) << "the start hangs";
    auto result = started.get();
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().isCancellation());
    EXPECT_FALSE(capture_.isRunning());
    EXPECT_TRUE(capture_.waitForTeardown(5));
    // The monitor was already open when the microphone was held, so here the cancelled start has
    // two streams to close.
    EXPECT_FALSE(server_->isOpen(kMonitor));
    EXPECT_FALSE(server_->isOpen(mic_.uid));
}

TEST_F(SystemAudioCaptureTest, BothSourcesAreEchoCancelledAt16k) {
    std::vector<float> microphoneLevels;
    capture_.onLevels = [&](float microphone, float) { microphoneLevels.push_back(microphone); };
    ASSERT_TRUE(capture_.start(mic_));
    EXPECT_EQ(server_->request(mic_.uid).sampleRate, 16'000u);
    // The monitor alone is requested at its own 48 kHz; together with a microphone both streams
    // are requested at 16 kHz, and one mono channel comes out.
    EXPECT_EQ(server_->request(kMonitor).sampleRate, 16'000u);
    EXPECT_FALSE(log_.matching("clock mic USB Microphone, output speaker for the monitor").empty());
    play(1, 0.1f, 0.2f);
    ASSERT_GT(delivered(), 0u);
    for (const auto& buffer : buffers_) {
        EXPECT_EQ(buffer.sampleRate, 16'000);
        EXPECT_EQ(buffer.channels, 1u);
    }
    EXPECT_FALSE(microphoneLevels.empty());
}

TEST_F(SystemAudioCaptureTest, ReportsOnceWhenAStreamGoesAway) {
    std::vector<std::string> reasons;
    std::mutex reasonsMutex;
    capture_.onConfigurationChanged = [&](const std::string& reason) {
        std::lock_guard lock(reasonsMutex);
        reasons.push_back(reason);
    };
    ASSERT_TRUE(capture_.start(mic_));
    // Audio from both streams lets the capture see the complete layout, against which a later
    // change is noticed. A second without a change reports nothing.
    play(0.2, 0.1f, 0.1f);
    clock_->advance(1s);
    EXPECT_TRUE(reasons.empty());

    server_->end(mic_.uid, {6, "Connection terminated"});
    // Only the monitor still delivers, so the next cycles show one stream instead of two. The
    // first second brings the report, and the further one shows that it is not repeated.
    play(0.2, 0.1f);
    clock_->advance(1s);
    clock_->advance(1s);
    EXPECT_EQ(reasons, std::vector<std::string>{R"(input streams ["1ch", "2ch"] → ["2ch"])"});
    EXPECT_FALSE(log_.matching("the device changed under the capture (input streams").empty());

    // With every stream gone (the server died) no cycle shows a new layout: the ended stream
    // is the reason.
    reasons.clear();
    ASSERT_TRUE(capture_.start(std::nullopt));
    server_->end(kMonitor, {6, "Connection terminated"});
    // No audio is pushed here, since no stream is left to carry it; flush() lets the capture
    // handle the end before the clock moves.
    capture_.flush();
    clock_->advance(1s);
    EXPECT_EQ(reasons,
              std::vector<std::string>{"stream of speaker.monitor ended: Connection terminated"});
}

} // namespace
} // namespace corvela
