// The program's start to the start window's first frame, and what it holds once idle, side by
// side with a bare Qt Quick window of the start window's shape (bench-bare-window): each is
// started offscreen in a home of its own (no session bus, no display), timed from the start of
// the process to the line it logs once its window has drawn (polled every 5 ms); 4 s later its
// resident memory and the shared libraries it has mapped are read from /proc, and it is ended.
// Warm: one start runs before the timed ones, so the files they load are in the page cache and the
// home holds what a first start writes.
// Goals: under 1 s; start to first frame and idle resident memory each under 2x the bare
// window's.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_start_window";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// The lines the program (into its log file) and the bare window (on standard error) write
// once their first window is on screen.
constexpr QByteArrayView kFirstFrame = "[diag] stall watch subscriber installed";
constexpr QByteArrayView kBareFirstFrame = "[diag] first frame";

// What was added to the log files of a home since they were last read.
class LogTail {
public:
    explicit LogTail(const QString& home)
        : folder_(home + QStringLiteral("/.local/state/Pelnor/logs")) {
        read();
    }

    QByteArray read() {
        QByteArray added;
        for (const QFileInfo& file : QDir(folder_).entryInfoList({QStringLiteral("*.log")})) {
            QFile log(file.filePath());
            qint64& offset = offsets_[file.fileName()];
            if (log.size() > offset && log.open(QIODevice::ReadOnly) && log.seek(offset)) {
                added += log.readAll();
                offset = log.pos();
            }
        }
        return added;
    }

private:
    QString folder_;
    QHash<QString, qint64> offsets_;
};

struct Start {
    double seconds = -1; // negative when it exited or stayed silent for 30 s
    double residentMiB = 0;
    int libraries = 0;
};

// Resident memory and mapped shared libraries of the process `pid`.
void readIdle(qint64 pid, Start& start) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                start.residentMiB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
            }
        }
    }
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QSet<QByteArray> files;
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : maps.readAll().split('\n')) {
            const qsizetype slash = line.indexOf('/');
            if (slash >= 0 && line.indexOf(".so", slash) >= 0) {
                files.insert(line.mid(slash));
            }
        }
    }
    start.libraries = static_cast<int>(files.size());
}

// Starts `program` in `home`; with `idle`, reads its memory 4 s after the first frame.
Start startOnce(const QString& program, QByteArrayView marker, const QString& home, bool idle) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A bus of its own that is not there: a copy the user runs is never asked to take over.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + home + QStringLiteral("/no-bus"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);

    LogTail log(home);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray output;
    Start start;
    while (start.seconds < 0 && clock.elapsed() < 30'000 &&
           process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        output += process.readAll();
        output += log.read();
        if (output.contains(marker)) {
            start.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
    }
    if (idle && start.seconds >= 0) {
        // Its output is drained meanwhile, so that a full pipe never holds it up.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 4'000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(static_cast<int>(4'000 - waited.elapsed()));
            process.readAll();
        }
        readIdle(process.processId(), start);
    }
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
    return start;
}

void startTimes(benchmark::State& state, const QString& program, QByteArrayView marker) {
    app();
    QTemporaryDir home;
    const Start warm = startOnce(program, marker, home.path(), true);
    if (warm.seconds < 0) {
        state.SkipWithError("the window was not shown");
        return;
    }
    double residentMiB = warm.residentMiB;
    for (auto _ : state) {
        const Start start = startOnce(program, marker, home.path(), false);
        if (start.seconds < 0) {
            state.SkipWithError("the window was not shown");
            return;
        }
        state.SetIterationTime(start.seconds);
    }
    // Read once more after the timed starts, the larger of the two kept.
    const Start last = startOnce(program, marker, home.path(), true);
    residentMiB = std::max(residentMiB, last.residentMiB);
    state.counters["idle_MiB"] = residentMiB;
    state.counters["libraries"] = std::max(warm.libraries, last.libraries);
}

void StartToFirstFrame(benchmark::State& state) {
    startTimes(state, QStringLiteral(PELNOR_PROGRAM), kFirstFrame);
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BareWindowToFirstFrame(benchmark::State& state) {
    startTimes(state, QStringLiteral(PELNOR_BARE_WINDOW), kBareFirstFrame);
}
BENCHMARK(BareWindowToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
