#pragma once

#include <chrono>

namespace corvela {

// The time span of one caption line: exact when both ends come from the sample clock,
// otherwise read from the wall clock as the recognizer's events arrived.
struct Spoken {
    std::chrono::system_clock::time_point from;
    std::chrono::system_clock::time_point to;
    bool exact = false;

    bool operator==(const Spoken&) const = default;
};

} // namespace corvela
