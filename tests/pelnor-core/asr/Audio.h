#pragma once

#include "asr/LocalAsrConfig.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace pelnor::test {

// Synthetic 16 kHz audio: a sine tone of the given peak amplitude (rms = amplitude / √2),
// and digital silence.
inline std::vector<float> tone(std::size_t samples, float amplitude = 0.3f, float hertz = 440.0f) {
    std::vector<float> out(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz *
                                                         static_cast<double>(i) / 16000.0));
    }
    return out;
}

inline std::vector<float> silence(std::size_t samples) {
    return std::vector<float>(samples, 0.0f);
}

// The segmenter settings this audio is made for: a tone is voice against the floor of 0.01,
// 250 ms of it are speech, 500 ms of silence end a segment, and none is cut before 20 s.
inline LocalAsrConfig segmenting() {
    LocalAsrConfig config;
    config.maxSegmentSecs = 20.0f;
    config.silenceMs = 500;
    config.minSpeechMs = 250;
    config.minRms = 0.01f;
    config.expectedLanguages = {"English"};
    return config;
}

} // namespace pelnor::test
