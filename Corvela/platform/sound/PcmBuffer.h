#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvela {

// One buffer of captured audio in the format it came in: 32-bit float frames, channels
// interleaved. A plain value: copies are deep.
struct PcmBuffer {
    double sampleRate = 0;
    std::uint32_t channels = 1;
    std::vector<float> samples;

    [[nodiscard]] std::size_t frames() const {
        return channels == 0 ? 0 : samples.size() / channels;
    }
};

} // namespace corvela
