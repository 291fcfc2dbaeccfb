/*
 * Formats Unix seconds as local clock time; local_time() does the conversion for both functions.
 */
#include "notes/ClockText.h"

#include <cmath>
#include <ctime>
#include <format>
#include <limits>

namespace pelnor {

namespace {

// The range check comes before the cast, because converting NaN, an infinity or a double too large
// for the integer type is undefined behaviour.
bool local_time(double t, std::tm& out) {
    if (!std::isfinite(t) || std::fabs(t) > static_cast<double>(std::numeric_limits<long>::max())) {
        return false;
    }
    const auto seconds = static_cast<std::time_t>(std::trunc(t));
    return localtime_r(&seconds, &out) != nullptr;
}

} // namespace

std::string clock_secs(double t) {
    std::tm tm{};
    if (!local_time(t, tm)) {
        return {};
    }
    return std::format("{:02}:{:02}:{:02}", tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string clock(double t) {
    std::tm tm{};
    if (!local_time(t, tm)) {
        return {};
    }
    return std::format("{:02}:{:02}", tm.tm_hour, tm.tm_min);
}

} // namespace pelnor
