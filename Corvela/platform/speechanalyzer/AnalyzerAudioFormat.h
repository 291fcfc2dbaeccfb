#pragma once

#include <cstdint>

namespace corvela {

// An audio format the analyzer takes: 32-bit float frames, channels interleaved, as in
// PcmBuffer.
struct AnalyzerAudioFormat {
    double sampleRate = 16'000;
    std::uint32_t channels = 1;

    bool operator==(const AnalyzerAudioFormat&) const = default;
};

} // namespace corvela
