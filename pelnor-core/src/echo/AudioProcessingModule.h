#pragma once

#include <cstddef>
#include <span>

namespace pelnor {

// The signal processing behind EchoCanceller: an audio-processing module of the WebRTC kind
// that takes 10 ms mono frames of the far end (what the loudspeakers played) and of the near
// end (the microphone), and keeps its adaptive state from frame to frame.
// WebRtcAudioProcessing is the real one; tests use a fake.
//
// Not thread-safe: its owner calls it from one thread at a time, and gives the far-end frame
// of each 10 ms before the near-end frame of the same 10 ms.
class AudioProcessingModule {
public:
    static constexpr std::size_t kFrameLen = 160; // 10 ms at 16 kHz

    virtual ~AudioProcessingModule() = default;

    // Takes one far-end frame of kFrameLen samples; the module's processed copy goes to
    // `out` (same length). False when the module refused the frame.
    [[nodiscard]] virtual bool process_render(std::span<const float> frame,
                                              std::span<float> out) = 0;

    // Takes one microphone frame of kFrameLen samples and writes it, cleaned, to `out` (same
    // length). False when the module refused the frame; `out` is then not to be used.
    [[nodiscard]] virtual bool process_capture(std::span<const float> frame,
                                               std::span<float> out) = 0;
};

} // namespace pelnor
