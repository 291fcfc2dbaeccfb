#include "echo/WebRtcAudioProcessing.h"

#include <algorithm>
#include <cmath>

namespace pelnor {

namespace {
constexpr int kSampleRate = 16000; // kFrameLen samples are 10 ms
} // namespace

webrtc::AudioProcessing::Config WebRtcAudioProcessing::config() {
    webrtc::AudioProcessing::Config config;
    config.echo_canceller.enabled = true;
    config.echo_canceller.mobile_mode = false;
    config.echo_canceller.enforce_high_pass_filtering = true;
    config.echo_canceller.export_linear_aec_output = false;
    config.noise_suppression.enabled = true;
    config.noise_suppression.level = webrtc::AudioProcessing::Config::NoiseSuppression::kModerate;
    config.noise_suppression.analyze_linear_aec_output_when_available = false;
    config.high_pass_filter.enabled = true;
    config.high_pass_filter.apply_in_full_band = true;
    config.gain_controller1.enabled = false;
    config.gain_controller2.enabled = false;
    config.pre_amplifier.enabled = false;
    return config;
}

WebRtcAudioProcessing::WebRtcAudioProcessing()
    : apm_(webrtc::AudioProcessingBuilder().Create()), stream_(kSampleRate, 1) {
    if (apm_) {
        apm_->ApplyConfig(config());
    }
}

bool WebRtcAudioProcessing::take(std::span<const float> frame, std::span<float> out) {
    if (!apm_ || frame.size() != kFrameLen || out.size() != kFrameLen) {
        return false;
    }
    std::transform(frame.begin(), frame.end(), input_.begin(),
                   [](float sample) { return std::isfinite(sample) ? sample : 0.0f; });
    return true;
}

bool WebRtcAudioProcessing::process_render(std::span<const float> frame, std::span<float> out) {
    if (!take(frame, out)) {
        return false;
    }
    const float* src = input_.data();
    float* dest = out.data();
    return apm_->ProcessReverseStream(&src, stream_, stream_, &dest) ==
           webrtc::AudioProcessing::kNoError;
}

bool WebRtcAudioProcessing::process_capture(std::span<const float> frame, std::span<float> out) {
    if (!take(frame, out)) {
        return false;
    }
    const float* src = input_.data();
    float* dest = out.data();
    return apm_->ProcessStream(&src, stream_, stream_, &dest) == webrtc::AudioProcessing::kNoError;
}

} // namespace pelnor
