// A three-hour record (3,000 lines, its notes and questions, a three-hour m4a kept beside it)
// opened in the reader on the whole controller, built in a temporary home as in its tests: the
// reader's QML made for the record and drawn once offscreen, the recording still opening in
// the background.
// Goal: open to first frame under 300 ms.
#include "reader/screens/RecordReaderModel.h"
#include "records/TranscriptFile.h"
#include "session/Engine.h"

#include "TempHome.h"
#include "ThreeHourRecord.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace corvela;
using namespace corvela::bench;

const QString kName = QStringLiteral("2025-03-07 0900 Review.md");
const QString kStem = QStringLiteral("2025-03-07 0900 Review");

// Made once and never destroyed: the media backend's threads outlive the benchmarks.
void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_record_reader_open";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
        new QApplication(argc, argv);
        QCoreApplication::addLibraryPath(QStringLiteral(PELNOR_PLUGIN_DIR));
    }
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The record saved in the project "Team" of a fresh home, on the controller.
struct Home {
    test::TempHome home;
    std::unique_ptr<Engine> engine;
    QString error;

    Home() {
        ensureApp();
        engine = std::make_unique<Engine>(home.services());
        if (const auto failed = engine->knowledge().createProject(QStringLiteral("Team"))) {
            error = *failed;
            return;
        }
        const QString transcripts = engine->knowledge().kbRoot() + "/Team/transcripts/";
        QDir().mkpath(transcripts);
        const TranscriptRecord record = threeHourRecord();
        if (!write(engine->knowledge().kbRoot() + "/Team/" + kName, threeHourNotes().toUtf8()) ||
            !write(transcripts + kStem + " 转写.md", TranscriptFile::markdown(record).toUtf8()) ||
            !write(transcripts + kStem + " 转写.json", record.toJson())) {
            error = QStringLiteral("the record could not be written");
            return;
        }
        // Three hours of a quiet tone at speech quality.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-nostdin", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=16000:duration=10800", "-ac", "1", "-c:a",
                      "aac", "-b:a", "24k", transcripts + kStem + " 录音.m4a"});
        if (!ffmpeg.waitForFinished(600'000) || ffmpeg.exitCode() != 0) {
            error = QStringLiteral("FFmpeg failed: ") +
                    QString::fromUtf8(ffmpeg.readAllStandardError());
            return;
        }
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
    }
};

void OpenToFirstFrame(benchmark::State& state) {
    Home home;
    if (!home.error.isEmpty()) {
        state.SkipWithError(home.error.toStdString());
        return;
    }
    QQmlEngine qml;
    QQmlComponent component(&qml);
    component.loadFromModule("Pelnor.Reader", "RecordReaderView");
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString());
        return;
    }
    int lines = 0;
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(1100, 720);
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"engine", QVariant::fromValue(home.engine.get())},
             {"project", QStringLiteral("Team")},
             {"name", kName}}));
        auto* item = qobject_cast<QQuickItem*>(object.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1100, 720));
        window.show();
        benchmark::DoNotOptimize(window.grabWindow());
        state.PauseTiming();
        auto* reader = item->property("reader").value<RecordReaderModel*>();
        lines = reader && reader->document()
                    ? static_cast<int>(reader->document()->record.lines.size())
                    : -1;
        object.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}
BENCHMARK(OpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The reader's model alone loading the record, without its QML: the share of the first frame
// that reading and parsing the record takes.
void LoadRecord(benchmark::State& state) {
    Home home;
    if (!home.error.isEmpty()) {
        state.SkipWithError(home.error.toStdString());
        return;
    }
    for (auto _ : state) {
        RecordReaderModel reader(*home.engine, {.name = kName.toStdString(), .project = "Team"});
        reader.loadDocument();
        benchmark::DoNotOptimize(reader.document()->record.lines.size());
    }
}
BENCHMARK(LoadRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace
