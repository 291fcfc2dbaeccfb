#include "settings/AppLog.h"

#include "settings/LogFile.h"

#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <format>
#include <memory>

namespace corvela {
namespace {

// Built by the first line and never torn down: the core's workers run until the process
// ends and may log while static objects are destroyed. A normal exit writes what is queued.
LogFile& processLog() {
    static LogFile* const file = [] {
        auto* created = std::make_unique<LogFile>(logFolderPath().toStdString()).release();
        std::atexit([] { processLog().flush(); });
        return created;
    }();
    return *file;
}

void writeLine(std::string_view level, std::string_view text) {
    // The terminal that started the program hears of what went wrong; the rest is the log
    // file's.
    if (level != "I") {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    }
    processLog().submit(
        std::format("{} {} {}\n", logTimestamp(std::chrono::system_clock::now()), level, text));
}

} // namespace

std::string logTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const std::time_t seconds = system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis = duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000;
    return std::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       millis < 0 ? millis + 1000 : millis);
}

QString logFolderPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericStateLocation) +
           QStringLiteral("/Pelnor/logs");
}

QString nativeLogFilePath() {
    const QString folder = logFolderPath();
    LogFile::makeFolder(folder.toStdString());
    return folder + QStringLiteral("/native.log");
}

void appLog(const QString& level, const QString& message) {
    writeLine(level.toStdString(), message.toStdString());
}

void appLog(pelnor::LogLevel level, std::string_view message) {
    const bool warning = level == pelnor::LogLevel::Error || level == pelnor::LogLevel::Warn;
    writeLine(warning ? "W" : "I", message);
}

pelnor::LogSink appLogSink() {
    return [](pelnor::LogLevel level, std::string_view line) { appLog(level, line); };
}

void flushLogFile() {
    processLog().flush();
}

} // namespace corvela
