#include "settings/CoreLogSink.h"

#include "settings/AppLog.h"

namespace corvela {

void CoreLogSink::log(const std::string& level, const std::string& message) {
    const bool warning = level == "WARN" || level == "ERROR";
    appLog(warning ? QStringLiteral("W") : QStringLiteral("I"),
           QStringLiteral("[core] ") + QString::fromStdString(message));
}

} // namespace corvela
