#pragma once

#include <cstdint>
#include <vector>

namespace pelnor {

// A finished utterance waiting to be decoded, kept as 16-bit samples to halve its memory
// while recognition is held.
struct PendingUtterance {
    std::vector<std::int16_t> samples;
    // Its end position in the worker's sample stream; it starts samples.size() earlier.
    std::uint64_t end = 0;

    // Clamps each sample to [-1, 1], scales by 32767 and truncates toward zero (NaN is 0).
    static PendingUtterance from_float(const std::vector<float>& samples, std::uint64_t end);

    // Each sample / 32767.
    std::vector<float> to_float() const;

    bool operator==(const PendingUtterance&) const = default;
};

} // namespace pelnor
