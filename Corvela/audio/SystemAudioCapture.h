#pragma once

#include "audio/AudioError.h"
#include "audio/AudioHandler.h"
#include "audio/AudioInputDevice.h"
#include "audio/SystemAudioMixer.h"
#include "runtime/Clock.h"
#include "runtime/JobThread.h"
#include "runtime/LogSink.h"

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace corvela {

// Captures what the computer plays, optionally together with a microphone: a record stream
// on the monitor of the default output and, with a microphone, a record stream on it, both
// at one rate (the microphone's, else the monitor's), paced into cycles of 10 ms whose last
// buffer is the system sound. Each cycle goes through SystemAudioMixer on the capture's queue
// ("pelnor-sysaudio"), which hands 16 kHz mono chunks to `handler`; with a microphone the
// core's EchoCanceller removes the played sound from it.
//
// A watchdog rebuilds the capture when no cycle came 2.5 s after a start, gives a microphone
// up that keeps the capture from running, and finally reports that no audio comes. A device
// watch reports once per build when the streams changed under the capture.
//
// The controller owns one for the application's life. start() blocks and runs on the
// controller's audio-setup thread (rebuilds on the runtime's blocking pool); stop() may be
// called from any thread at any time and makes a start under way fail with a cancellation.
// The callbacks are set before each start and are called without any lock held: `handler`,
// `onSilence`, `onWaitingForPermission`, `onFirstAudio`, `onMicrophoneSlow`, `onLevels` and
// `onChannels` on the capture's queue, `onMicrophoneFailed` there or on the starting thread,
// `onConfigurationChanged` on a runtime thread, `log` on any thread.
class SystemAudioCapture {
public:
    // Codes of the capture's own errors (domain "Pelnor").
    static constexpr int kNoOutputDevice = 10;
    static constexpr int kNoFormats = 11;

    // `server` defaults to AudioInputDevice::server(), `clock` to the system clock.
    explicit SystemAudioCapture(std::shared_ptr<SoundServer> server = nullptr,
                                std::shared_ptr<pelnor::Clock> clock = nullptr);
    ~SystemAudioCapture();
    SystemAudioCapture(const SystemAudioCapture&) = delete;
    SystemAudioCapture& operator=(const SystemAudioCapture&) = delete;

    // Stops a running capture and builds a new one, with `microphone` when given (dropped
    // when it failed less than 300 s ago). Fails with code 10 (no output), 11 (no audio
    // formats), the server's error ("<step> failed (<code>: <text>)"), or a cancellation.
    [[nodiscard]] std::expected<void, AudioError> start(std::optional<AudioInputDevice> microphone);

    // Returns at once; the streams are closed on the teardown queue.
    void stop();

    // Whether every teardown queued so far has finished within `seconds`.
    bool waitForTeardown(double seconds);

    // Waits until every cycle that has reached the capture has been processed.
    void flush();

    [[nodiscard]] bool isRunning() const { return running_; }
    [[nodiscard]] bool isStarting() const { return starting_; }
    [[nodiscard]] bool includesMicrophone() const { return includesMicrophone_; }

    // Rebuilds since the controller's last start; the controller sets 0 before its start.
    std::atomic<std::int64_t> restarts = 0;
    // The microphone that the watchdog dropped; the controller clears it before its start.
    [[nodiscard]] std::optional<AudioInputDevice> givenUp() const;
    void setGivenUp(std::optional<AudioInputDevice> device);

    double silenceReportAfter = 10;

    AudioHandler handler;
    std::function<void(double seconds)> onSilence;
    std::function<void()> onWaitingForPermission;
    std::function<void()> onFirstAudio;
    std::function<void(const std::string& name)> onMicrophoneSlow;
    std::function<void(const std::string& name)> onMicrophoneFailed;
    pelnor::LogSink log;
    std::function<void(float microphone, float system)> onLevels;
    std::function<void(std::span<const float>, std::span<const float>, std::span<const float>)>
        onChannels;
    std::function<void(const std::string& reason)> onConfigurationChanged;

    // Whether `uid` is the microphone with which the capture could not run, less than 300 s
    // ago. Process-wide.
    [[nodiscard]] static bool microphoneFailedRecently(const std::string& uid,
                                                       std::chrono::system_clock::time_point now);

private:
    struct Build;
    // Lets timers and rebuilds reach the capture only while it exists: they hold the mutex
    // shared while they run, the destructor exclusively once.
    struct Lifetime {
        std::shared_mutex mutex;
        SystemAudioCapture* capture = nullptr;
    };

    std::expected<void, AudioError> build(std::optional<AudioInputDevice> microphone);
    void processInput(Build& build, std::span<const SystemAudioMixer::Buffer> buffers);
    void drain(const Build* queued);
    void checkFirstAudio(const std::shared_ptr<Build>& build, std::int64_t restartsThen,
                         std::optional<AudioInputDevice> microphone, bool slowStart,
                         double startSeconds);
    void warnIfMicrophoneSlow(std::uint64_t buildID, const AudioInputDevice& microphone);
    void watchDevice(std::uint64_t buildID, std::uint64_t watchGeneration);
    void rebuild(bool withMicrophone);
    void runRebuild(bool withMicrophone);
    // Runs `job` with the capture after `delay`, on the queue when `onQueue`, else on the
    // timer's thread; nothing when the capture is gone.
    void after(std::chrono::nanoseconds delay, bool onQueue,
               std::function<void(SystemAudioCapture&)> job);
    void say(std::string_view line) const;

    std::shared_ptr<SoundServer> server_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::shared_ptr<Lifetime> lifetime_;

    std::atomic<bool> running_ = false;
    std::atomic<bool> starting_ = false;
    std::atomic<bool> includesMicrophone_ = false;

    // Guards the fields below.
    mutable std::mutex lock_;
    bool cancelled_ = false;
    std::shared_ptr<Build> current_;
    std::uint64_t buildID_ = 0;
    std::uint64_t nextBuildID_ = 0;
    std::uint64_t watchGeneration_ = 0;
    std::optional<AudioInputDevice> givenUp_;
    std::optional<AudioInputDevice> lastMicrophone_;

    pelnor::JobThread queue_{"pelnor-sysaudio", pelnor::JobThread::OnClose::drain};
    pelnor::JobThread teardown_{"pelnor-sysaudio-td", pelnor::JobThread::OnClose::drain};
};

} // namespace corvela
