#pragma once

#include <QString>

#include <functional>

namespace corvela {

// Where the language objects write their log lines: the application log (appLog) unless a
// test captures them. `level` is "I" (information) or "W" (warning).
using LogLine = std::function<void(const QString& level, const QString& message)>;

} // namespace corvela
