#pragma once

#include "runtime/LogLevel.h"

namespace pelnor::test {

// The application log's letter for a level: 'W' for errors and warnings, 'I' otherwise.
constexpr char logLetter(LogLevel level) {
    return level == LogLevel::Error || level == LogLevel::Warn ? 'W' : 'I';
}

} // namespace pelnor::test
