#pragma once

#include "runtime/LogSink.h"

namespace corvela {

// The application's end of the core's logging bridge: every core line goes to appLog with
// the prefix "[core] ", as a warning ("W") when its level is exactly "WARN" or "ERROR" and as
// information ("I") otherwise. Hand one instance to pelnor::install_logger while the session
// controller is built. Called from the core's threads, several at once.
class CoreLogSink final : public pelnor::LogSink {
public:
    void log(const std::string& level, const std::string& message) override;
};

} // namespace corvela
