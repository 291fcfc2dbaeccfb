#pragma once

#include "runtime/LogLevel.h"
#include "runtime/LogSink.h"

#include <string_view>
#include <utility>

namespace pelnor {

// The core's logger: hands Error, Warn and Info lines with their level and the formatted text
// to the application's LogSink, on the thread that logged. Debug and Trace lines are dropped.
// Holds the sink for its own life.
class SinkLogger {
public:
    explicit SinkLogger(LogSink sink) : sink_(std::move(sink)) {}

    // True exactly for Error, Warn and Info.
    bool enabled(LogLevel level) const;

    void log(LogLevel level, std::string_view message) const;

private:
    LogSink sink_;
};

} // namespace pelnor
