// The program's start to the start window's first frame: the real program started offscreen
// in a home of its own (no session bus, no display), timed from the start of the process to
// the log line it writes once the start window has drawn, then ended. Warm: one start runs
// before the timed ones, so the files the program loads are in the page cache and its home
// holds what a first start writes.
// Goal: under 1 s.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_start_window";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// The line the program logs once its first window is on screen.
constexpr QByteArrayView kFirstFrame = "[diag] stall watch subscriber installed";

// Starts the program in `home` and returns the seconds to its first frame; a negative value
// when it exited or stayed silent for 30 s.
double startOnce(const QString& home) {
    QProcess program;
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
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);

    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(PELNOR_PROGRAM), {});
    QByteArray output;
    double seconds = -1;
    while (seconds < 0 && clock.elapsed() < 30'000 && program.state() != QProcess::NotRunning) {
        program.waitForReadyRead(100);
        output += program.readAll();
        if (output.contains(kFirstFrame)) {
            seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        }
    }
    program.terminate();
    if (!program.waitForFinished(10'000)) {
        program.kill();
        program.waitForFinished();
    }
    return seconds;
}

void StartToFirstFrame(benchmark::State& state) {
    app();
    QTemporaryDir home;
    if (startOnce(home.path()) < 0) {
        state.SkipWithError("the program did not show its start window");
        return;
    }
    for (auto _ : state) {
        const double seconds = startOnce(home.path());
        if (seconds < 0) {
            state.SkipWithError("the program did not show its start window");
            return;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(StartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
