#pragma once

#include <cstdint>

namespace corvela {

// A line's first and last sample, as 16 kHz positions on one of the session's scales.
struct SampleRange {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const SampleRange&) const = default;
};

} // namespace corvela
