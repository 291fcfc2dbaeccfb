#pragma once

#include "hub/common/AppLogSink.h"
#include "hub/common/AppLoggerLevel.h"

#include <memory>
#include <string>
#include <string_view>

namespace pelnor::speech {

// The logger of every speech-package component, one per category ("DownloadUtils",
// "HubTreeLister", …). It writes to the system-log stand-in (AppLogSink) under its subsystem
// and category, filtered by one process-wide minimum level, and mirrors warnings and worse to
// standard error as "[HH:mm:ss.SSS] [WARN] [Sonvera.<category>] <message>". A value type:
// copies share nothing mutable. Logging never fails towards the caller and is safe from any
// thread; messages are text, never format strings.
class AppLogger {
public:
    using Level = AppLoggerLevel;

    // The process-wide settings, compared by value.
    struct Configuration {
        Level minimumLevel = Level::debug;
        bool mirrorsToConsole = true;
        bool operator==(const Configuration&) const = default;
    };

    // The subsystem is defaultSubsystem() at this moment.
    explicit AppLogger(std::string category);
    AppLogger(std::string subsystem, std::string category);

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

    void debug(std::string_view message) const { log(message, Level::debug); }
    void info(std::string_view message) const { log(message, Level::info); }
    void notice(std::string_view message) const { log(message, Level::notice); }
    void warning(std::string_view message) const { log(message, Level::warning); }
    void error(std::string_view message) const { log(message, Level::error); }
    void fault(std::string_view message) const { log(message, Level::fault); }
    void log(std::string_view message, Level level) const;

    static Level minimumLevel();
    static void setMinimumLevel(Level level);
    static bool mirrorsToConsole();
    static void setMirrorsToConsole(bool mirrors);

    // Initially "com.tovarel"; loggers made earlier keep their subsystem.
    static std::string defaultSubsystem();
    static void setDefaultSubsystem(std::string subsystem);

    // Replaces the system-log stand-in; null puts back the default, the core's logger.
    static void setSink(std::shared_ptr<AppLogSink> sink);

    // Writes one console line to standard error in a single write; a failed write is reported
    // once on standard output.
    static void writeConsoleLine(Level level, std::string_view category, std::string_view message);

private:
    std::string subsystem_;
    std::string category_;
};

} // namespace pelnor::speech
