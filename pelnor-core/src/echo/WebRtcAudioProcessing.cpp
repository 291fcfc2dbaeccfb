/*
 * Checks and sanitises a frame, passes it to the module's C interface, and turns a return of 0
 * into true. Both directions go through take(), which fills the one input_ buffer, so a render and
 * a capture call must not overlap.
 */
#include "echo/WebRtcAudioProcessing.h"

#include "echo/apm/pelnor_apm.h"
#include "runtime/EngineLibrary.h"

#include <algorithm>
#include <cmath>

namespace pelnor {

static_assert(PELNOR_APM_FRAME_LEN == AudioProcessingModule::kFrameLen);

void WebRtcAudioProcessing::Free::operator()(pelnor_apm* apm) const {
    pelnor_apm_free(apm);
}

WebRtcAudioProcessing::WebRtcAudioProcessing() {
    // The module is built only when open() gives a false result; otherwise apm_ stays null and
    // take() refuses the frames.
    if (!EngineLibrary::open(PELNOR_APM_LIBRARY)) {
        apm_.reset(pelnor_apm_new());
    }
}

bool WebRtcAudioProcessing::take(std::span<const float> frame, std::span<float> out) {
    // The C calls get bare pointers, so this is where both lengths are checked.
    if (!apm_ || frame.size() != kFrameLen || out.size() != kFrameLen) {
        return false;
    }
    std::transform(frame.begin(), frame.end(), input_.begin(),
                   [](float sample) { return std::isfinite(sample) ? sample : 0.0f; });
    return true;
}

bool WebRtcAudioProcessing::process_render(std::span<const float> frame, std::span<float> out) {
    return take(frame, out) &&
           pelnor_apm_process_render(apm_.get(), input_.data(), out.data()) == 0;
}

bool WebRtcAudioProcessing::process_capture(std::span<const float> frame, std::span<float> out) {
    return take(frame, out) &&
           pelnor_apm_process_capture(apm_.get(), input_.data(), out.data()) == 0;
}

} // namespace pelnor
