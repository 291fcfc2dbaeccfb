#pragma once

#include "echo/AudioProcessingModule.h"

#include <array>
#include <memory>

struct pelnor_apm;

namespace pelnor {

// The WebRTC audio-processing module on 16 kHz mono streams, with the configuration of
// apm/ApmConfig.h (AEC3, moderate noise suppression, a full-band high-pass filter), through
// its library's C interface (apm/pelnor_apm.h), which is opened when the first one is made. A
// module that could not be built (or whose library could not be loaded) refuses every frame,
// and so does a frame of the wrong length.
//
// A NaN or infinite sample would stay in the module's filters and spoil every later frame,
// so such samples go in as silence.
class WebRtcAudioProcessing final : public AudioProcessingModule {
public:
    WebRtcAudioProcessing();

    bool process_render(std::span<const float> frame, std::span<float> out) override;
    bool process_capture(std::span<const float> frame, std::span<float> out) override;

private:
    struct Free {
        void operator()(pelnor_apm* apm) const;
    };

    // Copies `frame` into input_ with non-finite samples as 0; false for a wrong length.
    bool take(std::span<const float> frame, std::span<float> out);

    std::unique_ptr<pelnor_apm, Free> apm_;
    std::array<float, kFrameLen> input_{};
};

} // namespace pelnor
