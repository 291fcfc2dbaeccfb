#pragma once

#include "runtime/Clock.h"
#include "runtime/LogSink.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace corvela {

// Once a minute the session controller asks for one line about the process's own resource
// use: its CPU share since the previous line, its memory (anonymous resident memory, what
// the system reclaims under pressure last), whether recognition and translation are on and
// the work done since the previous line; a second line names the busiest threads. The
// figures come from /proc (`procRoot`, so that tests can hand in their own).
//
// report() and topThreads() run on one thread (the main thread); the counters may be
// incremented from any thread.
class PerfMonitor {
public:
    // Final transcript lines appended to the live captions.
    static inline std::atomic<std::int64_t> perfAsrLines{0};
    // Non-empty translations written into caption lines.
    static inline std::atomic<std::int64_t> perfTranslations{0};

    // The lines go to `log`, the application log when none is given.
    explicit PerfMonitor(std::shared_ptr<pelnor::Clock> clock, QString procRoot = "/proc",
                         pelnor::LogSink log = {});

    // Logs "[perf] cpu=..." and, when some thread was busy, "[perf] threads: ...", then
    // starts the next interval with the counters at zero.
    void perfReport(bool recognitionOn, bool translationOn);

    // Up to `limit` threads that used at least 0.5 % of a core since the previous report,
    // busiest first, as "name 12%" joined by ", "; "" when none did.
    QString topThreads(int limit);

private:
    struct ThreadTime {
        QString name;
        double seconds = 0;
    };
    std::optional<double> processCpuSeconds() const;
    double memoryMegabytes() const;
    QMap<int, ThreadTime> threadTimes() const;

    std::shared_ptr<pelnor::Clock> clock_;
    const QString procRoot_;
    pelnor::LogSink log_;
    std::optional<std::chrono::system_clock::time_point> lastReport_;
    double lastCpuSeconds_ = 0;
    double lastInterval_ = 0;
    QMap<int, ThreadTime> lastThreads_;
};

} // namespace corvela
