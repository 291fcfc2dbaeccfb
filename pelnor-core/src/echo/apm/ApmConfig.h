#pragma once

#include <modules/audio_processing/include/audio_processing.h>

namespace pelnor {

// The configuration of the echo canceller's module: AEC3 (default tuning, not the mobile
// variant, high-pass filtering enforced), noise suppression at the moderate level, a
// full-band high-pass filter, no gain control and no pre-amplification. Part of the module's
// library (pelnor_apm.h), for what links it directly.
[[nodiscard]] webrtc::AudioProcessing::Config apmConfig();

} // namespace pelnor
