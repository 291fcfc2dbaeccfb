#include "runtime/SinkLogger.h"

#include <string>

namespace pelnor {

bool SinkLogger::enabled(LogLevel level) const {
    return level == LogLevel::Error || level == LogLevel::Warn || level == LogLevel::Info;
}

void SinkLogger::log(LogLevel level, std::string_view message) const {
    if (!enabled(level)) {
        return;
    }
    const char* name = level == LogLevel::Error  ? "ERROR"
                       : level == LogLevel::Warn ? "WARN"
                                                 : "INFO";
    sink_->log(name, std::string(message));
}

} // namespace pelnor
