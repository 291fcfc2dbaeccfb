/*
 * Filters log messages by one process-wide minimum level and sends those that pass to a
 * replaceable sink and, from warning upwards, also to standard error. The settings, the default
 * subsystem and the sink live in one shared state guarded by one mutex, which the static getters
 * and setters lock for a single read or write. A logger itself holds just its two strings, so
 * changing a setting affects existing loggers at their next message. log() copies what it needs
 * under the lock and does the output after releasing it.
 */
#include "hub/common/AppLogger.h"

#include "runtime/Log.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <format>
#include <mutex>

namespace pelnor::speech {

namespace {

// The default stand-in for the system log: the core's logging bridge, which the application
// routes into its log files. Notices count as information, faults as errors.
class CoreLogSink final : public AppLogSink {
public:
    bool enabled(AppLoggerLevel level) const override { return log_enabled(coreLevel(level)); }

    // The subsystem is dropped here and only the category reaches the line: category
    // "HubTreeLister" gives "[Sonvera.HubTreeLister] ...".
    void write(AppLoggerLevel level, const std::string&, const std::string& category,
               const std::string& message) override {
        log_line(coreLevel(level), std::format("[Sonvera.{}] {}", category, message));
    }

private:
    static LogLevel coreLevel(AppLoggerLevel level) {
        switch (level) {
        case AppLoggerLevel::debug:
            return LogLevel::Debug;
        case AppLoggerLevel::info:
        case AppLoggerLevel::notice:
            return LogLevel::Info;
        case AppLoggerLevel::warning:
            return LogLevel::Warn;
        case AppLoggerLevel::error:
        case AppLoggerLevel::fault:
            return LogLevel::Error;
        }
        // Reached only by a value outside the enumerators, which is then logged as an error.
        return LogLevel::Error;
    }
};

struct Shared {
    std::mutex mutex;
    AppLogger::Configuration configuration;
    std::string defaultSubsystem = "com.tovarel";
    std::shared_ptr<AppLogSink> sink = std::make_shared<CoreLogSink>();
};

Shared& shared() {
    // Allocated once and not destroyed, so objects that log from their destructors at program exit
    // still find a live mutex and sink.
    static Shared* const instance = new Shared();
    return *instance;
}

std::string consoleTime() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part below one second: 12345 ms since the epoch leaves 345.
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return std::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec,
                       millis.count());
}

} // namespace

AppLogger::AppLogger(std::string category)
    : subsystem_(defaultSubsystem()), category_(std::move(category)) {}

AppLogger::AppLogger(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void AppLogger::log(std::string_view message, Level level) const {
    Configuration configuration;
    // Holding a shared_ptr copy keeps the sink alive through write() even if setSink() replaces it
    // on another thread meanwhile. Writing outside the lock also lets a sink call back into
    // AppLogger without deadlocking.
    std::shared_ptr<AppLogSink> sink;
    {
        auto& state = shared();
        std::lock_guard lock(state.mutex);
        configuration = state.configuration;
        sink = state.sink;
    }
    if (level < configuration.minimumLevel) {
        return;
    }
    if (sink && sink->enabled(level)) {
        sink->write(level, subsystem_, category_, std::string(message));
    }
    // Independent of the sink: a warning that the sink has disabled still reaches the console. A
    // notice does not, whatever the settings.
    if (level > Level::notice && configuration.mirrorsToConsole) {
        writeConsoleLine(level, category_, message);
    }
}

AppLogger::Level AppLogger::minimumLevel() {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    return state.configuration.minimumLevel;
}

void AppLogger::setMinimumLevel(Level level) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.configuration.minimumLevel = level;
}

bool AppLogger::mirrorsToConsole() {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    return state.configuration.mirrorsToConsole;
}

void AppLogger::setMirrorsToConsole(bool mirrors) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.configuration.mirrorsToConsole = mirrors;
}

std::string AppLogger::defaultSubsystem() {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    return state.defaultSubsystem;
}

void AppLogger::setDefaultSubsystem(std::string subsystem) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    state.defaultSubsystem = std::move(subsystem);
}

void AppLogger::setSink(std::shared_ptr<AppLogSink> sink) {
    auto& state = shared();
    std::lock_guard lock(state.mutex);
    // Null is turned into a new default sink, so the stored pointer does not become empty.
    state.sink = sink ? std::move(sink) : std::make_shared<CoreLogSink>();
}

// Applies neither the minimum level nor the mirroring switch; log() checks both before calling.
void AppLogger::writeConsoleLine(Level level, std::string_view category, std::string_view message) {
    std::string line = std::format("[{}] [{}] [Sonvera.{}] {}\n", consoleTime(),
                                   consoleLabel(level), category, message);
    // The line, newline included, is built first and handed over in one call, so that output from
    // other threads does not land between its parts.
    ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    if (written < 0) {
        std::string failure = std::format("Failed to write to stderr: {}\n", std::strerror(errno));
        std::fwrite(failure.data(), 1, failure.size(), stdout);
    }
}

} // namespace pelnor::speech
