#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelnor::test {

// `count` samples of white noise between −peak and +peak, the same on every run for one
// `seed`: audio that a model or a feature extractor takes for sound, with no file behind it.
inline std::vector<float> noise(std::size_t count, std::uint32_t seed, float peak) {
    std::vector<float> out(count);
    std::uint32_t x = seed;
    for (float& v : out) {
        x = x * 1664525U + 1013904223U;
        v = (static_cast<float>(x >> 8) / 16777216.0F - 0.5F) * (2.0F * peak);
    }
    return out;
}

} // namespace pelnor::test
