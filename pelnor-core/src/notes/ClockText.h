#pragma once

#include <string>

namespace pelnor {

// The local wall-clock time of Unix seconds `t` (truncated toward zero) as "HH:MM:SS";
// "" when the time cannot be represented as a date.
[[nodiscard]] std::string clock_secs(double t);

// The same as "HH:MM".
[[nodiscard]] std::string clock(double t);

} // namespace pelnor
