// The caption overlay at the end of a 3-hour meeting (3,000 lines, then a partial line flushed
// every 150 ms): the main thread's cost of one flush through the caption list model into the
// overlay's QML (the rows' bindings and layout, no drawing), and the time of one frame of the
// overlay drawn by the software renderer, offscreen, at its 900 by 160. The memory counter is
// what the process grew by over the flushes: flat means it does not follow the meeting's
// length. The controller is built whole in a temporary home, as in its tests. The goals are
// under 1 ms per flush and under 8 ms per frame.
#include "session/Engine.h"

#include "TempHome.h"

#include <QApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kLines = 3000;

QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_caption_overlay";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// The resident memory of the process in kB.
double residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble();
        }
    }
    return 0;
}

QString line(int i) {
    return QStringLiteral("about item %1 the review of the onboarding plan is due before friday")
        .arg(i);
}

// The application object, made before the controller and the QML engine that need it.
struct Application {
    Application() { app(); }
};

struct Meeting {
    Meeting() {
        for (int i = 0; i < kLines; ++i) {
            engine.captions().editCaptions(
                [&](corvela::CaptionModel& model) { model.commit(line(i)); });
        }
        QQmlComponent component(&qml, QStringLiteral("Pelnor.Captions"),
                                QStringLiteral("OverlayView"));
        item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("engine"), QVariant::fromValue(&engine)}})));
        if (!item) {
            qFatal("OverlayView: %s", qPrintable(component.errorString()));
        }
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(900, 160));
        window.resize(900, 160);
        window.show();
        while (!window.isExposed()) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
    }
    // The partial line grows by a word, as the recognizer's flushes do.
    void flush(int i) {
        engine.captions().editCaptions([&](corvela::CaptionModel& model) {
            model.showPartial(QStringLiteral("and the next point is number %1").arg(i % 40));
        });
        QCoreApplication::processEvents();
    }
    Application application;
    corvela::test::TempHome home;
    corvela::Engine engine{home.services()};
    QQmlEngine qml;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
};

void BM_PartialFlush(benchmark::State& state) {
    Meeting meeting;
    int i = 0;
    const double before = residentKb();
    for (auto _ : state) {
        meeting.flush(i++);
    }
    state.counters["grown_kB"] = residentKb() - before;
}
BENCHMARK(BM_PartialFlush)->Iterations(4000)->Unit(benchmark::kMicrosecond);

void BM_OverlayFrame(benchmark::State& state) {
    Meeting meeting;
    int i = 0;
    const double before = residentKb();
    for (auto _ : state) {
        state.PauseTiming();
        meeting.flush(i++);
        state.ResumeTiming();
        const QImage frame = meeting.window.grabWindow();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["grown_kB"] = residentKb() - before;
}
BENCHMARK(BM_OverlayFrame)->Iterations(1000)->Unit(benchmark::kMillisecond);

} // namespace
