/*
 * Turns the running CPU totals found under /proc into shares of one core per interval and logs
 * them. perfReport() works out the process's share and the interval, then calls topThreads(),
 * which compares each thread with the snapshot of the previous call over that same interval.
 * lastInterval_ must therefore be set before topThreads() runs. The first report has nothing to
 * compare with: it shows a share of 0 and names no threads.
 */
#include "settings/PerfMonitor.h"

#include "platform/ondevice/OnDeviceChatBackend.h"
#include "settings/AppLog.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <algorithm>

namespace corvela {
namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

double ticksPerSecond() {
    static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    // sysconf() answers -1 when it fails; 100 ticks per second is assumed then.
    return ticks > 0 ? ticks : 100;
}

// User plus system CPU seconds from a /proc "stat" line; the name in parentheses may hold
// blanks and parentheses itself, so the fields are counted after the last ")".
std::optional<double> cpuSeconds(const QByteArray& stat) {
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    // The text after ") " begins with the third field of the line, the state, so index 11 is field
    // 14 (user ticks) and index 12 is field 15 (system ticks). At 100 ticks per second, 250 and 50
    // make 3 seconds.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13) {
        return std::nullopt;
    }
    bool userOk = false;
    bool systemOk = false;
    const double user = fields[11].toDouble(&userOk);
    const double system = fields[12].toDouble(&systemOk);
    if (!userOk || !systemOk) {
        return std::nullopt;
    }
    return (user + system) / ticksPerSecond();
}

} // namespace

PerfMonitor::PerfMonitor(std::shared_ptr<pelnor::Clock> clock, QString procRoot,
                         pelnor::LogSink log)
    : clock_(std::move(clock)), procRoot_(std::move(procRoot)),
      log_(log ? std::move(log) : appLogSink()) {}

std::optional<double> PerfMonitor::processCpuSeconds() const {
    return cpuSeconds(readFile(procRoot_ + QStringLiteral("/self/stat")));
}

double PerfMonitor::memoryMegabytes() const {
    const QList<QByteArray> lines =
        readFile(procRoot_ + QStringLiteral("/self/status")).split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("RssAnon:")) {
            // The figure is in kB between blanks and tabs: "RssAnon: 20480 kB" splits into three
            // parts and gives 20 MB.
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts[1].toDouble() / 1024.0 : 0;
        }
    }
    return 0;
}

QMap<int, PerfMonitor::ThreadTime> PerfMonitor::threadTimes() const {
    // The map is ordered by thread id, which topThreads() relies on for its positions.
    QMap<int, ThreadTime> threads;
    const QString tasks = procRoot_ + QStringLiteral("/self/task");
    for (const QString& entry : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int id = entry.toInt(&ok);
        const auto seconds = cpuSeconds(readFile(tasks + u'/' + entry + QStringLiteral("/stat")));
        if (!ok || !seconds) {
            continue; // ended meanwhile
        }
        const QString name =
            QString::fromUtf8(readFile(tasks + u'/' + entry + QStringLiteral("/comm"))).trimmed();
        threads.insert(id, {name, *seconds});
    }
    return threads;
}

void PerfMonitor::perfReport(bool recognitionOn, bool translationOn) {
    // When the total cannot be read the previous one stands in, so the share comes out as 0.
    const double cpu = processCpuSeconds().value_or(lastCpuSeconds_);
    const auto now = clock_->wall();
    const double interval =
        lastReport_ ? std::chrono::duration<double>(now - *lastReport_).count() : 0;
    // 6 s of CPU time over 60 s is 10 %; two cores kept busy give 200 %. An interval of zero, or a
    // negative one after the wall clock was set back, gives 0.
    const double share = interval > 0 ? (cpu - lastCpuSeconds_) / interval * 100 : 0;
    lastCpuSeconds_ = cpu;
    lastReport_ = now;
    lastInterval_ = interval;

    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // exchange(0) reads and resets a counter in one step, so an increment from another thread
    // counts either in this interval or in the next, and is not lost between the two.
    log_(pelnor::LogLevel::Info,
         QStringLiteral("[perf] cpu=%1% mem=%2MB thermal=? asr=%3 translate=%4 | last %5s: "
                        "asrLines=%6 translations=%7 fmCalls=%8")
             .arg(share, 0, 'f', 1)
             .arg(memoryMegabytes(), 0, 'f', 0)
             .arg(onOff(recognitionOn), onOff(translationOn))
             .arg(interval, 0, 'f', 0)
             .arg(perfAsrLines.exchange(0))
             .arg(perfTranslations.exchange(0))
             .arg(OnDeviceChatBackend::callCount.exchange(0))
             .toStdString());
    const QString threads = topThreads(5);
    if (!threads.isEmpty()) {
        log_(pelnor::LogLevel::Info, (QStringLiteral("[perf] threads: ") + threads).toStdString());
    }
}

QString PerfMonitor::topThreads(int limit) {
    const QMap<int, ThreadTime> current = threadTimes();
    struct Busy {
        QString name;
        double share;
    };
    QList<Busy> busy;
    // Every thread starts with the process's name; one that kept it has no name of its own.
    const QString processName = current.isEmpty() ? QString() : current.first().name;
    int position = 0;
    for (auto it = current.begin(); it != current.end(); ++it, ++position) {
        const auto previous = lastThreads_.find(it.key());
        // A thread that started since the last snapshot has no earlier time to subtract; it can
        // appear from the next report on.
        if (lastInterval_ <= 0 || previous == lastThreads_.end()) {
            continue;
        }
        const double share = (it->seconds - previous->seconds) / lastInterval_ * 100;
        // Over 60 s, 0.6 s of CPU time is 1 % and is kept, while 0.1 s is about 0.17 % and is left
        // out.
        if (share < 0.5) {
            continue;
        }
        // Threads named "app", "app" and "net", in id order, are shown as "app", "thread-1" and
        // "net": the first may carry the process's name, later ones may not.
        const bool named = !it->name.isEmpty() && (position == 0 || it->name != processName);
        busy.append({named ? it->name : QStringLiteral("thread-%1").arg(position), share});
    }
    lastThreads_ = current;
    // Stable, so threads with equal shares stay in id order.
    std::ranges::stable_sort(busy, [](const Busy& a, const Busy& b) { return a.share > b.share; });
    QStringList parts;
    for (const Busy& thread : busy.mid(0, limit)) {
        parts.append(QStringLiteral("%1 %2%").arg(thread.name).arg(thread.share, 0, 'f', 0));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace corvela
