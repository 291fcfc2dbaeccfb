#pragma once

#include <functional>
#include <string>

namespace corvela {

// Where the audio objects write their log lines: the application log with the level letter
// 'I' (information) or 'W' (warning). Called on the thread that logs; must not block.
using LogFunction = std::function<void(char level, const std::string& line)>;

} // namespace corvela
