// The knowledge pane over one project of 20,000 documents on the whole controller, built in a
// temporary home as in its tests: the file list's first fill (the pane made on the
// controller), one keystroke of the pane's search over every file once they were read, and
// the file editor opening a 1 MB Markdown document; and the first search after a change
// notice, which checks every file once.
// Goals: the fill and the keystroke under 100 ms, the editor's open under 200 ms.
#include "knowledge/KbSearch.h"
#include "knowledge/screens/KbFileEditor.h"
#include "knowledge/screens/KnowledgePane.h"
#include "session/Engine.h"

#include "QtTestFiles.h"
#include "TempHome.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace corvela;

constexpr int kFiles = 20'000;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_knowledge_pane";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

struct Home {
    test::TempHome home;
    std::unique_ptr<Engine> engine;

    Home() {
        app();
        for (int i = 0; i < kFiles; ++i) {
            QByteArray text = "# Note " + QByteArray::number(i) + "\n\n";
            text += "The launch checklist, part " + QByteArray::number(i) +
                    ": valves, fuel and the countdown.\n";
            if (i == kFiles / 2) {
                text += "The zeppelin arrives on Friday.\n";
            }
            pelnor::test::writeBytes(home.path("data/Pelnor/kb/Big/notes %1.md").arg(i), text);
        }
        QByteArray big = "# Handbook\n\n";
        while (big.size() < 1'000'000) {
            big += "A paragraph of the handbook about the valves, the fuel and the countdown, "
                   "long enough to be read as one line of a long document.\n\n";
        }
        pelnor::test::writeBytes(home.path("data/Pelnor/kb/Big/handbook.md"), big);
        engine = std::make_unique<Engine>(home.services());
        engine->knowledge().setTargetProject(QStringLiteral("Big"));
    }
};

Home& shared() {
    static Home instance;
    return instance;
}

void FileListFirstFill(benchmark::State& state) {
    Engine& engine = *shared().engine;
    for (auto _ : state) {
        KnowledgePane pane;
        pane.setEngine(&engine);
        if (pane.files()->count() != kFiles + 1) {
            state.SkipWithError("the list does not hold every file");
        }
    }
}
BENCHMARK(FileListFirstFill)->Unit(benchmark::kMillisecond);

void SearchKeystroke(benchmark::State& state) {
    Engine& engine = *shared().engine;
    const auto& files = engine.knowledge().kbFiles();
    const QString root = engine.knowledge().kbRoot();
    KbSearch search;
    search.setQuery(QStringLiteral("zeppelin"));
    search.run(files, root, QDateTime::currentDateTime()); // reads every file once
    for (auto _ : state) {
        search.run(files, root, QDateTime::currentDateTime());
        if (search.hits().size() != 1) {
            state.SkipWithError("the one hit was not found");
        }
    }
}
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);

// The first search after the knowledge base announced a change: every file's time is checked
// once (no goal of its own; it is what the keystroke no longer pays).
void SearchAfterChangeNotice(benchmark::State& state) {
    Engine& engine = *shared().engine;
    const auto& files = engine.knowledge().kbFiles();
    const QString root = engine.knowledge().kbRoot();
    KbSearch search;
    search.setQuery(QStringLiteral("zeppelin"));
    search.run(files, root, QDateTime::currentDateTime());
    for (auto _ : state) {
        search.filesChanged();
        search.run(files, root, QDateTime::currentDateTime());
        if (search.hits().size() != 1) {
            state.SkipWithError("the one hit was not found");
        }
    }
}
BENCHMARK(SearchAfterChangeNotice)->Unit(benchmark::kMillisecond);

void EditorOpenOf1MB(benchmark::State& state) {
    Engine& engine = *shared().engine;
    for (auto _ : state) {
        KbFileEditor editor;
        editor.setEngine(&engine);
        editor.setFileProject(QStringLiteral("Big"));
        editor.setFileName(QStringLiteral("handbook.md"));
        editor.load();
        if (editor.recordText().size() < 1'000'000) {
            state.SkipWithError("the document was not read whole");
        }
    }
}
BENCHMARK(EditorOpenOf1MB)->Unit(benchmark::kMillisecond);

} // namespace
