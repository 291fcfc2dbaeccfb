#pragma once

#include <optional>
#include <string_view>

namespace pelnor::speech {

// The levels of the speech package's logger, ordered by their raw values.
enum class AppLoggerLevel : int {
    debug = 0,
    info = 1,
    notice = 2,
    warning = 3,
    error = 4,
    fault = 5
};

// The level of a raw value, or none outside 0 to 5.
std::optional<AppLoggerLevel> appLoggerLevel(int rawValue);

// "DEBUG", "INFO", "NOTICE", "WARN", "ERROR" or "FAULT".
std::string_view consoleLabel(AppLoggerLevel level);

} // namespace pelnor::speech
