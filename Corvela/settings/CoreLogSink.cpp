/*
 * Prefixes each core line and forwards it to appLog, holding no state.
 */
#include "settings/CoreLogSink.h"

#include "settings/AppLog.h"

#include <string>

namespace corvela {

void CoreLogSink::operator()(pelnor::LogLevel level, std::string_view line) const {
    appLog(level, "[core] " + std::string(line));
}

} // namespace corvela
