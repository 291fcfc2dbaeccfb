#pragma once

#include "audio/AudioConverter.h"
#include "audio/AudioError.h"
#include "audio/AudioHandler.h"
#include "audio/AudioInputDevice.h"
#include "runtime/Clock.h"
#include "runtime/LogSink.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace corvela {

// The microphone capture: a record stream on one input source of the sound server, in the
// source's own format, cut into 100 ms buffers; each buffer is converted to 16 kHz mono and
// handed with its samples to `handler`. It watches the level of what it hears and logs when
// the input stays flat.
//
// The controller creates one for its whole life and starts and stops it many times. It sets
// `handler` and `onInterruption` before a start. start() and stop() run on the main thread;
// the handler and the level watch run on the sound server's thread. When the stream ends
// under a running capture (the server went away), onInterruption(true) is called, the capture
// tries again every second, and onInterruption(false) follows once it records again; a
// stream whose source went away is moved by the server to another source and goes on.
class AudioCapture {
public:
    // Codes of the capture's own errors (domain "Pelnor").
    static constexpr int kNoUsableFormat = 1;
    static constexpr int kNoConverter = 2;

    // `server` defaults to AudioInputDevice::server(), `clock` to the system clock.
    explicit AudioCapture(pelnor::LogSink log, std::shared_ptr<SoundServer> server = nullptr,
                          std::shared_ptr<pelnor::Clock> clock = nullptr);
    ~AudioCapture();
    AudioCapture(const AudioCapture&) = delete;
    AudioCapture& operator=(const AudioCapture&) = delete;

    // Starts on `device`, or without one on the source the capture last used (the default
    // input at first). Stops a running capture first. Fails with code 1 or 2, or with the
    // server's error unchanged (a device that does not exist, no server); the capture is then
    // stopped. `device()` and `lastDevice()` hold the argument whatever the outcome.
    [[nodiscard]] std::expected<void, AudioError> start(std::optional<AudioInputDevice> device);

    // Stops recording; does nothing when not running. Handler, converter and devices stay.
    void stop();

    [[nodiscard]] bool isRunning() const { return running_; }
    [[nodiscard]] const std::optional<AudioInputDevice>& device() const { return device_; }
    [[nodiscard]] const std::optional<AudioInputDevice>& lastDevice() const { return lastDevice_; }

    AudioHandler handler;
    std::function<void(bool began)> onInterruption;

    // The first channel's worth of `buffer` converted by `converter`: at most
    // 16,000 / rate × frames + 16 samples; empty when the conversion fails.
    [[nodiscard]] static std::vector<float> convert(const PcmBuffer& buffer,
                                                    AudioConverter& converter);

private:
    // Lets a timed retry reach the capture only while it exists.
    struct Lifetime {
        std::mutex mutex;
        AudioCapture* capture = nullptr;
    };

    // Under mutex_: opens the stream on inputSource_ (the default input when empty) in the
    // format of the latest start.
    std::expected<void, SoundServer::Error> openStream(std::uint64_t generation);
    void handleFrames(const float* interleaved, std::size_t frames);
    void handleTap(const std::shared_ptr<const PcmBuffer>& buffer);
    void watchLevel(std::span<const float> samples);
    void streamEnded(std::uint64_t generation, const SoundServer::Error& error);
    void retry(std::uint64_t generation);
    void log(pelnor::LogLevel level, std::string_view line) const;

    pelnor::LogSink log_;
    std::shared_ptr<SoundServer> server_;
    std::shared_ptr<pelnor::Clock> clock_;
    std::shared_ptr<Lifetime> lifetime_;

    std::optional<AudioInputDevice> device_;
    std::optional<AudioInputDevice> lastDevice_;
    // The source that a start without a device records from; empty: the default input.
    std::string inputSource_;
    std::atomic<bool> running_ = false;

    // Guards the stream and the format; never held while calling the handler.
    std::mutex mutex_;
    std::unique_ptr<SoundServer::Stream> stream_;
    std::string recordingSource_;
    std::uint32_t sampleRate_ = 0;
    std::uint32_t channels_ = 0;
    // Bumped by every start and stop, so that a retry of an older stream does nothing.
    std::atomic<std::uint64_t> generation_ = 0;

    // Touched only by the stream's thread, and by start before the stream opens.
    std::unique_ptr<AudioConverter> converter_;
    std::vector<float> pending_;
    std::size_t tapFrames_ = 0;
    float peak_ = 0;
    std::int64_t levelFrames_ = 0;
    bool heardAudio_ = false;
    std::chrono::system_clock::time_point silentSince_;
};

} // namespace corvela
