#pragma once

#include "audio/AudioConverter.h"
#include "audio/AudioHandler.h"
#include "echo/EchoCanceller.h"
#include "runtime/LogSink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace corvela {

// What the system-audio capture does with each cycle of its streams: it mixes the buffers of
// the cycle (the last one is the system sound, every other one the microphone) to mono,
// watches levels and silence, and delivers 16 kHz mono chunks to the handler: on the plain
// path the converted mix in chunks of a tenth of a second of device frames, on the echo path
// (a microphone and an echo canceller, and more than one buffer in the cycle) the microphone
// cleaned of the system sound, plus the system sound.
//
// One mixer serves one build of the capture; all its members but layouts() run on the
// capture's queue. layouts() may be read from any thread.
class SystemAudioMixer {
public:
    // One input buffer of a cycle: interleaved 32-bit float frames of `channels` channels.
    struct Buffer {
        std::uint32_t channels = 0;
        std::span<const float> data;
    };

    struct Callbacks {
        AudioHandler handler;
        std::function<void(float microphone, float system)> onLevels;
        std::function<void(std::span<const float> microphone, std::span<const float> system,
                           std::span<const float> cleaned)>
            onChannels;
        std::function<void(double seconds)> onSilence;
        pelnor::LogSink log;
    };

    // `converter` and `systemConverter` turn mono device-rate samples to 16 kHz; the
    // echo path needs `systemConverter` and `echo`.
    SystemAudioMixer(double deviceRate, bool includesMicrophone, double silenceReportAfter,
                     std::unique_ptr<AudioConverter> converter,
                     std::unique_ptr<AudioConverter> systemConverter,
                     std::unique_ptr<pelnor::EchoCanceller> echo, Callbacks callbacks);

    // The frames of a cycle: the most that any buffer with channels holds.
    [[nodiscard]] static std::size_t frameCount(std::span<const Buffer> buffers);

    // "2ch/3840B 2ch/3840B", the buffers as the first-cycle log line lists them.
    [[nodiscard]] static std::string describe(std::span<const Buffer> buffers);

    // Processes one cycle. A cycle whose channel layout differs from the first cycle's, or
    // that has no frames, is dropped.
    void process(std::span<const Buffer> buffers);

    struct Layouts {
        std::vector<std::uint32_t> built;
        std::vector<std::uint32_t> seen;
    };
    [[nodiscard]] Layouts layouts() const;

    [[nodiscard]] std::int64_t chunkFrames() const { return chunkFrames_; }

private:
    void plainPath(std::span<const float> mix);
    void echoPath(std::span<const float> microphone, std::span<const float> system);
    std::vector<float> toMix(AudioConverter& converter, const float* samples, std::size_t count);

    const double rate_;
    const bool includesMicrophone_;
    const double silenceReportAfter_;
    const std::int64_t chunkFrames_;
    std::unique_ptr<AudioConverter> converter_;
    std::unique_ptr<AudioConverter> systemConverter_;
    std::unique_ptr<pelnor::EchoCanceller> echo_;
    Callbacks callbacks_;

    mutable std::mutex layoutMutex_;
    std::vector<std::uint32_t> builtLayout_;
    std::vector<std::uint32_t> seenLayout_;

    std::vector<float> pending_;
    std::vector<float> pendingMicrophone_;
    std::vector<float> pendingSystem_;
    std::vector<float> heldMicrophone_;
    std::vector<float> heldSystem_;
    std::int64_t silentFrames_ = 0;
    double nextSilenceReport_;
    std::vector<float> streamPeaks_;
    std::int64_t levelFrames_ = 0;

    // Per-cycle scratch, kept to avoid allocating every cycle.
    std::vector<float> mix_;
    std::vector<float> microphone_;
    std::vector<float> system_;
    std::vector<float> energies_;
};

} // namespace corvela
