#pragma once

#include "runtime/LogLevel.h"
#include "runtime/LogSink.h"

#include <QString>

#include <chrono>
#include <string>
#include <string_view>

namespace corvela {

// The application's one log. `level` is "I" (information) or "W" (warning); `message`
// begins with its bracketed area tag, such as "[kb] ". The message goes to standard error
// at once and, as the line "yyyy-MM-dd HH:mm:ss.SSS <level> <message>", to the log file
// ("native.log" in $XDG_STATE_HOME/Pelnor/logs, see LogFile), written later by the log's
// own thread. Callable from any thread, audio and core threads included; it never fails and
// does no file work on the caller's thread. Never pass a secret.
void appLog(const QString& level, const QString& message);

// The same at a level of the shared sink: Error and Warn are "W", the others "I".
void appLog(pelnor::LogLevel level, std::string_view message);

// The application's log as the sink the audio, language, recognition and speakers objects
// take (appLog at the line's level).
pelnor::LogSink appLogSink();

// The folder of the log files, $XDG_STATE_HOME/Pelnor/logs.
QString logFolderPath();

// The path of "native.log"; creates the log folder when it is missing (a failure to create it
// is ignored).
QString nativeLogFilePath();

// Returns once every line logged before has been written and synchronised to disk. Run at
// termination, after the session controller's shutdown.
void flushLogFile();

// The time stamp of a log line, "yyyy-MM-dd HH:mm:ss.SSS" in the local time zone, always
// with the Gregorian calendar and Latin digits so that the lines stay machine-readable.
std::string logTimestamp(std::chrono::system_clock::time_point time);

} // namespace corvela
