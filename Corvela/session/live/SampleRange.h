#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace corvela {

// A line's first and last sample, as 16 kHz positions on one of the session's scales.
struct SampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const SampleRange&) const = default;
};

// Seconds from a recognizer's first sample as a 16 kHz sample offset, truncated toward zero;
// none for a time that is not a finite number or lies beyond the positions' range.
inline std::optional<std::int64_t> sampleOffset(double seconds) {
    const double samples = std::trunc(seconds * 16'000.0);
    if (!std::isfinite(samples) ||
        std::abs(samples) >= static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(samples);
}

} // namespace corvela
