// The Markdown view on a 3-hour meeting's notes (about 200 KB): the parse into blocks, an
// update of the live notes that changes one line, and the view's first frame offscreen.
// Goals: parse and first frame under 50 ms; an update rewrites only the changed rows.
#include "markdown/screens/MarkdownModel.h"
#include "markdown/screens/MarkdownParser.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace corvela;

// Notes as the notes engine writes them: a heading per topic, bullets with time links, a table
// of action items now and then.
QString notes(int targetBytes) {
    QString text = QStringLiteral("# Meeting notes\n\n");
    for (int topic = 0; text.toUtf8().size() < targetBytes; ++topic) {
        text +=
            QStringLiteral("## Topic %1: the quarterly plan and its open points\n\n").arg(topic);
        for (int i = 0; i < 8; ++i) {
            text += QStringLiteral("- **Ann** said the *budget* for item %1 stays as agreed, see "
                                   "[10:%2](pelnor://t/%3) and `plan-%1`\n")
                        .arg(i)
                        .arg(i, 2, 10, QChar(u'0'))
                        .arg(1700000000 + topic * 60 + i);
        }
        text += QStringLiteral(
            "\n| Owner | Action | Due |\n|---|---|---|\n| Bo | send the figures | Friday |\n"
            "| Cy | ~~book~~ confirm the room | Monday |\n\n");
    }
    return text;
}

void ensureApp() {
    static int argc = 1;
    static char name[] = "bench_markdown_view";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

void Parse(benchmark::State& state) {
    const QString text = notes(200 * 1024);
    for (auto _ : state) {
        benchmark::DoNotOptimize(MarkdownParser::parse(text, {}));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.toUtf8().size());
}
BENCHMARK(Parse)->Unit(benchmark::kMillisecond)->UseRealTime();

// A live update that changes one bullet: the parse again, and the rows the model rewrites.
void LiveUpdate(benchmark::State& state) {
    ensureApp();
    const QString text = notes(200 * 1024);
    MarkdownModel model;
    model.setMarkdown(text);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        QString next = text;
        next.replace(QStringLiteral("item 3 stays"),
                     flip ? QStringLiteral("item 3 goes") : QStringLiteral("item 3 stays"));
        model.setMarkdown(next);
    }
    state.counters["rows"] = model.rowCount();
    state.counters["changed_per_update"] =
        static_cast<double>(changed.count()) / static_cast<double>(state.iterations());
    state.counters["inserted"] = inserted.count();
}
BENCHMARK(LiveUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The view made, given the text and drawn once: the notes, and one heading for the view's own
// cost.
void FirstFrame(benchmark::State& state) {
    ensureApp();
    const QString text = state.range(0) ? notes(200 * 1024) : QStringLiteral("# Notes");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.loadFromModule("Pelnor.Markdown", "MarkdownView");
    if (!component.isReady()) {
        state.SkipWithError(component.errorString().toStdString());
        return;
    }
    for (auto _ : state) {
        QQuickWindow window;
        window.resize(800, 600);
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"markdown", text}}));
        auto* item = qobject_cast<QQuickItem*>(object.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(800, 600));
        window.show();
        benchmark::DoNotOptimize(window.grabWindow());
    }
}
BENCHMARK(FirstFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
