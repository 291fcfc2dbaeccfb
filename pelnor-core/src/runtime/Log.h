#pragma once

#include "runtime/LogLevel.h"
#include "runtime/LogSink.h"

#include <format>
#include <string_view>
#include <utility>

namespace pelnor {

// Installs SinkLogger with `sink` as the process's core logger and lets Info, Warn and Error
// lines through. Only the first call in a process has an effect; a later call drops its sink.
// Before the first call the core's lines go nowhere. Safe from any thread.
void install_logger(LogSink sink);

// Whether a line of `level` would be passed on; a disabled line is never formatted.
bool log_enabled(LogLevel level);

// Passes one formatted line to the installed logger.
void log_line(LogLevel level, std::string_view message);

// The core's log calls. Each line starts with its area tag, such as "[llm] ".
template <class... Args> void log_error(std::format_string<Args...> format, Args&&... args) {
    if (log_enabled(LogLevel::Error)) {
        log_line(LogLevel::Error, std::format(format, std::forward<Args>(args)...));
    }
}
template <class... Args> void log_warn(std::format_string<Args...> format, Args&&... args) {
    if (log_enabled(LogLevel::Warn)) {
        log_line(LogLevel::Warn, std::format(format, std::forward<Args>(args)...));
    }
}
template <class... Args> void log_info(std::format_string<Args...> format, Args&&... args) {
    if (log_enabled(LogLevel::Info)) {
        log_line(LogLevel::Info, std::format(format, std::forward<Args>(args)...));
    }
}
template <class... Args> void log_debug(std::format_string<Args...> format, Args&&... args) {
    if (log_enabled(LogLevel::Debug)) {
        log_line(LogLevel::Debug, std::format(format, std::forward<Args>(args)...));
    }
}

} // namespace pelnor
