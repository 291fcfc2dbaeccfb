#pragma once

#include <string_view>

namespace pelnor {

// Levels of a log line, most severe first.
enum class LogLevel { Error = 1, Warn, Info, Debug, Trace };

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
constexpr std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Trace:
        break;
    }
    return "TRACE";
}

} // namespace pelnor
