/*
 * Passes a line to the sink when its level is let through; an empty sink drops it silently.
 */
#include "runtime/SinkLogger.h"

namespace pelnor {

bool SinkLogger::enabled(LogLevel level) const {
    return level == LogLevel::Error || level == LogLevel::Warn || level == LogLevel::Info;
}

void SinkLogger::log(LogLevel level, std::string_view message) const {
    if (enabled(level) && sink_) {
        sink_(level, message);
    }
}

} // namespace pelnor
