#pragma once

#include "echo/AudioProcessingModule.h"

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace pelnor {

// Removes from the microphone signal what the computer itself played. The application
// creates one when it records the microphone and the system audio together, and hands it
// both streams at 16 kHz mono in blocks of any size: the system audio is the reference (the
// far end), the microphone the near end.
//
// Both streams are cut into 160-sample frames consumed in step, so microphone sample k is
// always paired with reference sample k, counted from creation; what does not fill a frame
// of both waits for the next call. The module's adaptive state lasts for the object's life;
// there is no reset, a new object starts afresh.
//
// process() may be called from any thread; the whole call holds the object's mutex, so
// frames of two calls never interleave. Nothing fails or logs.
class EchoCanceller {
public:
    static constexpr std::size_t kFrameLen = AudioProcessingModule::kFrameLen;

    // With the WebRTC module (WebRtcAudioProcessing).
    EchoCanceller();

    // With the given module, which the object owns.
    explicit EchoCanceller(std::unique_ptr<AudioProcessingModule> module);

    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    // Appends both blocks to what waits and returns the cleaned microphone samples of every
    // whole frame that both streams now fill: a multiple of 160 samples, none when no frame
    // is complete. A frame that the module refuses comes back as the microphone gave it.
    [[nodiscard]] std::vector<float> process(std::span<const float> microphone,
                                             std::span<const float> reference);

private:
    std::mutex mutex_;
    std::unique_ptr<AudioProcessingModule> module_;
    std::vector<float> micPending_;
    std::vector<float> refPending_;
    std::array<float, kFrameLen> renderOut_{};
    std::array<float, kFrameLen> captureOut_{};
};

} // namespace pelnor
