/*
 * Checks the log lines of PerfMonitor by feeding it a made-up /proc tree and a clock moved by
 * hand. A test writes a snapshot of CPU times, calls perfReport, advances the clock and reports
 * again. Percentages come from the difference between two snapshots, so a monitor's first report
 * is the baseline for the next. The line and call counters are static, shared by the whole
 * process, and the results are read back from the log.
 */
#include "settings/PerfMonitor.h"

#include "FakeClock.h"
#include "TestHome.h"
#include "platform/ondevice/OnDeviceChatBackend.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// A /proc of one process with the given threads: (id, name, CPU seconds).
struct FakeProc {
    QString root = test::freshFolder("proc");

    static QByteArray stat(const QString& name, double seconds) {
        // The kernel counts CPU time in clock ticks: at 100 ticks a second, 1.4 seconds become
        // 140. The whole amount goes into utime, and stime stays 0.
        const long ticks = static_cast<long>(seconds * static_cast<double>(sysconf(_SC_CLK_TCK)));
        // pid (comm) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt
        // utime stime ...
        return QStringLiteral("42 (%1) S 1 42 42 0 -1 0 0 0 0 0 %2 0 0 0 20 0")
            .arg(name)
            .arg(ticks)
            .toUtf8();
    }
    void write(const QString& path, const QByteArray& content) const {
        QDir().mkpath(QFileInfo(root + path).absolutePath());
        QFile file(root + path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    void set(double processSeconds, const QList<std::tuple<int, QString, double>>& threads) const {
        write("/self/stat", stat("pelnor (main)", processSeconds));
        // The expected mem=256MB is RssAnon, 262144 kB / 1024; VmRSS would give about 390.
        write("/self/status", "Name:\tpelnor\nRssAnon:\t  262144 kB\nVmRSS:\t 400000 kB\n");
        // Without this, threads of an earlier snapshot that are missing from the new list would
        // still seem to run.
        QDir(root + "/self/task").removeRecursively();
        for (const auto& [id, name, seconds] : threads) {
            write(QStringLiteral("/self/task/%1/stat").arg(id), stat(name, seconds));
            write(QStringLiteral("/self/task/%1/comm").arg(id), name.toUtf8() + "\n");
        }
    }
};

struct Fixture {
    FakeProc proc;
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    // Declared last because it is built from the clock and the folder above.
    PerfMonitor monitor{clock, proc.root};
};

TEST(PerfMonitor, TheFirstLineCoversNoIntervalAndEveryLineResetsTheCounters) {
    Fixture f;
    f.proc.set(5, {{42, "pelnor", 5}});
    PerfMonitor::perfAsrLines += 7;
    PerfMonitor::perfTranslations += 2;
    OnDeviceChatBackend::callCount = 3;
    f.monitor.perfReport(true, false);
    f.clock->advance(60s);
    f.monitor.perfReport(false, true);
    const QString log = test::loggedText();
    EXPECT_TRUE(
        log.contains("I [perf] cpu=0.0% mem=256MB thermal=? asr=on translate=off | last 0s: "
                     "asrLines=7 translations=2 fmCalls=3\n"))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains("I [perf] cpu=0.0% mem=256MB thermal=? asr=off translate=on | last 60s: "
                     "asrLines=0 translations=0 fmCalls=0\n"));
    // The snapshot did not change between the reports, so no thread used CPU time.
    EXPECT_FALSE(log.contains("[perf] threads:"));
}

TEST(PerfMonitor, NamesTheBusiestThreadsOfTheLastInterval) {
    Fixture f;
    const QList<std::tuple<int, QString, double>> before = {
        {42, "pelnor", 1},      {43, "pelnor-asr", 1}, {44, "pelnor", 1},  {45, "quiet", 1},
        {46, "pelnor-core", 1}, {47, "pelnor.log", 1}, {48, "QThread", 1}, {49, "audio", 1}};
    f.proc.set(10, before);
    f.monitor.perfReport(true, true);
    f.clock->advance(100s);
    // Shares are the added seconds over the 100 s interval: pelnor-asr (31 - 1) / 100 = 30 %, the
    // process (50 - 10) / 100 = 40 %. Thread 50 has no earlier value to subtract, so its 9 seconds
    // are not listed.
    f.proc.set(50, {{42, "pelnor", 3},      // 2 %
                    {43, "pelnor-asr", 31}, // 30 %
                    {44, "pelnor", 4},      // 3 %, no name of its own
                    {45, "quiet", 1.4},     // 0.4 %: never listed
                    {46, "pelnor-core", 6}, // 5 %
                    {47, "pelnor.log", 2},  // 1 %
                    {48, "QThread", 1.5},   // 0.5 %
                    {49, "audio", 1.6},     // 0.6 %
                    {50, "new", 9}});       // started during the interval
    f.monitor.perfReport(true, true);
    EXPECT_TRUE(test::loggedText().contains(
        "I [perf] cpu=40.0% mem=256MB thermal=? asr=on translate=on | last 100s: "));
    // The line break after the fifth name proves that nothing follows it, though audio used 0.6 %.
    EXPECT_TRUE(test::loggedText().contains("I [perf] threads: pelnor-asr 30%, pelnor-core 5%, "
                                            "thread-2 3%, pelnor 2%, pelnor.log 1%\n"))
        << test::loggedText().toStdString();
}

} // namespace
} // namespace corvela
