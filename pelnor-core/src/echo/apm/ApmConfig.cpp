/*
 * Builds the module's settings from the library's defaults, overriding the echo, noise, filter and
 * gain switches explicitly so that these do not depend on default values.
 */
#include "echo/apm/ApmConfig.h"

namespace pelnor {

webrtc::AudioProcessing::Config apmConfig() {
    webrtc::AudioProcessing::Config config;
    config.echo_canceller.enabled = true;
    config.echo_canceller.mobile_mode = false;
    config.echo_canceller.enforce_high_pass_filtering = true;
    config.echo_canceller.export_linear_aec_output = false;
    config.noise_suppression.enabled = true;
    config.noise_suppression.level = webrtc::AudioProcessing::Config::NoiseSuppression::kModerate;
    // Goes with export_linear_aec_output above: no linear output is exported, so the suppressor is
    // not told to analyse one.
    config.noise_suppression.analyze_linear_aec_output_when_available = false;
    config.high_pass_filter.enabled = true;
    config.high_pass_filter.apply_in_full_band = true;
    config.gain_controller1.enabled = false;
    config.gain_controller2.enabled = false;
    config.pre_amplifier.enabled = false;
    return config;
}

} // namespace pelnor
