#pragma once

namespace pelnor {

// Levels of the core's logging facade, most severe first.
enum class LogLevel { Error = 1, Warn, Info, Debug, Trace };

} // namespace pelnor
