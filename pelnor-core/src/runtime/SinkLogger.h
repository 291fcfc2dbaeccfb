#pragma once

#include "runtime/LogLevel.h"
#include "runtime/LogSink.h"

#include <memory>
#include <string_view>

namespace pelnor {

// The core's logger: hands Error, Warn and Info lines to the application's LogSink as
// ("ERROR" | "WARN" | "INFO", the formatted text), on the thread that logged. Debug and
// Trace lines are dropped. Holds the sink for its own life.
class SinkLogger {
public:
    explicit SinkLogger(std::shared_ptr<LogSink> sink) : sink_(std::move(sink)) {}

    // True exactly for Error, Warn and Info.
    bool enabled(LogLevel level) const;

    void log(LogLevel level, std::string_view message) const;

private:
    std::shared_ptr<LogSink> sink_;
};

} // namespace pelnor
