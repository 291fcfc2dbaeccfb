#pragma once

#include "hub/common/AppLoggerLevel.h"

#include <string>

namespace pelnor::speech {

// Where AppLogger writes its lines: the stand-in for the system log. The default forwards to
// the core's logging bridge (the application's "native.log"); tests install a capturing one.
// Called on whichever thread logged, possibly several at once.
class AppLogSink {
public:
    virtual ~AppLogSink() = default;

    // Whether lines of `level` are kept at all; a disabled line is never handed over.
    virtual bool enabled(AppLoggerLevel level) const = 0;

    virtual void write(AppLoggerLevel level, const std::string& subsystem,
                       const std::string& category, const std::string& message) = 0;
};

} // namespace pelnor::speech
