#pragma once

#include <string>

namespace pelnor {

// The application's end of the core's logging bridge. level is "ERROR", "WARN" or "INFO";
// message is the formatted line with its area tag and no time stamp. Called on whichever
// thread logged, possibly several at once.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void log(const std::string& level, const std::string& message) = 0;
};

} // namespace pelnor
