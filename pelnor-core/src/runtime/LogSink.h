#pragma once

#include "runtime/LogLevel.h"

#include <functional>
#include <string_view>

namespace pelnor {

// Where log lines go, in the core and in the application alike: the application's log in the
// program, a capture in tests. `line` begins with its area tag ("[llm] ", "[audio] ") and has
// no time stamp. Called on whichever thread logged, possibly several at once; must not block.
using LogSink = std::function<void(LogLevel level, std::string_view line)>;

} // namespace pelnor
