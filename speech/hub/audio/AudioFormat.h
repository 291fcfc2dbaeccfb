#pragma once

#include <cstddef>

namespace pelnor::speech {

enum class SampleFormat { float32, float64, int16, int32 };

// The layout of PCM audio: rate, channels, sample format and interleaving.
struct AudioFormat {
    double sampleRate = 16000;
    int channels = 1;
    SampleFormat sampleFormat = SampleFormat::float32;
    bool interleaved = false;

    // Float32, one channel, non-interleaved: what the speech models take.
    static AudioFormat modelFormat(double sampleRate) {
        return {sampleRate, 1, SampleFormat::float32, false};
    }

    std::size_t bytesPerSample() const;

    bool operator==(const AudioFormat&) const = default;
};

} // namespace pelnor::speech
