/*
 * Converts raw integers to logger levels, refusing those out of range, and levels to the labels
 * shown on the console.
 */
#include "hub/common/AppLoggerLevel.h"

namespace pelnor::speech {

std::optional<AppLoggerLevel> appLoggerLevel(int rawValue) {
    // The bounds repeat the first and last enumerator, so a new level in the enum must widen this
    // check as well as add a label below.
    if (rawValue < 0 || rawValue > 5) {
        return std::nullopt;
    }
    return static_cast<AppLoggerLevel>(rawValue);
}

std::string_view consoleLabel(AppLoggerLevel level) {
    switch (level) {
    case AppLoggerLevel::debug:
        return "DEBUG";
    case AppLoggerLevel::info:
        return "INFO";
    case AppLoggerLevel::notice:
        return "NOTICE";
    case AppLoggerLevel::warning:
        return "WARN";
    case AppLoggerLevel::error:
        return "ERROR";
    case AppLoggerLevel::fault:
        return "FAULT";
    }
    return "FAULT";
}

} // namespace pelnor::speech
