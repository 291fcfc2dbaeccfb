#pragma once

#include "echo/AudioProcessingModule.h"

#include <modules/audio_processing/include/audio_processing.h>

#include <array>

namespace pelnor {

// The WebRTC audio-processing module on 16 kHz mono streams: AEC3 (default tuning, not the
// mobile variant, high-pass filtering enforced), noise suppression at the moderate level, a
// full-band high-pass filter, no gain control and no pre-amplification. A module that could
// not be built refuses every frame, and so does a frame of the wrong length.
//
// A NaN or infinite sample would stay in the module's filters and spoil every later frame,
// so such samples go in as silence.
class WebRtcAudioProcessing final : public AudioProcessingModule {
public:
    WebRtcAudioProcessing();

    // The module's configuration, as described above.
    [[nodiscard]] static webrtc::AudioProcessing::Config config();

    bool process_render(std::span<const float> frame, std::span<float> out) override;
    bool process_capture(std::span<const float> frame, std::span<float> out) override;

private:
    // Copies `frame` into input_ with non-finite samples as 0; false for a wrong length.
    bool take(std::span<const float> frame, std::span<float> out);

    rtc::scoped_refptr<webrtc::AudioProcessing> apm_;
    webrtc::StreamConfig stream_;
    std::array<float, kFrameLen> input_{};
};

} // namespace pelnor
