#pragma once

#include "runtime/LogLevel.h"

#include <string_view>

namespace corvela {

// The application's end of the core's logging bridge: every core line goes to appLog with
// the prefix "[core] ", as a warning ("W") at Error and Warn and as information ("I")
// otherwise. Hand one to pelnor::install_logger while the session controller is built.
// Called from the core's threads, several at once.
class CoreLogSink {
public:
    void operator()(pelnor::LogLevel level, std::string_view line) const;
};

} // namespace corvela
