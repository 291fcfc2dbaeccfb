// The main window over one project of 5,000 meeting records, each with its 60-line
// transcript, on the whole controller in a temporary home: the record list model's first fill
// (every record, pinned ones first, under their date headings), one search keystroke of the
// project page over every record and transcript (the text typed so far, one letter more each
// time; the files were read by the window's first search), and the memory the open window
// takes (its list filled and one search done) as the growth of the process's resident set.
// Goals: the fill under 200 ms, a keystroke under 100 ms, the open list under 100 MB.
#include "library/screens/MainWindow.h"
#include "library/screens/RecordListModel.h"
#include "session/Engine.h"

#include "RecordsLibrary.h"
#include "TempHome.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace corvela;

// The process's resident set in MB.
double residentMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

struct Home {
    int argc = 1;
    char name[20] = "bench_library";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<Engine> engine;

    Home() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
        home = std::make_unique<test::TempHome>();
        engine = std::make_unique<Engine>(home->services());
        if (engine->knowledge().createProject(QStringLiteral("Weekly"))) {
            std::abort();
        }
        pelnor::bench::writeRecordsLibrary(engine->knowledge().kbRoot() +
                                           QStringLiteral("/Weekly"));
        engine->knowledge().kb()->reindex();
        engine->knowledge().refreshKnowledgeBase();
        engine->knowledge().setTargetProject(QStringLiteral("Weekly"));
        QCoreApplication::processEvents();
    }
};

Home& home() {
    static Home instance;
    return instance;
}

// First, before the other benchmarks' windows leave freed memory for this one to reuse.
// Its time is mostly the first search, which reads every file.
void OpenWindowMemory(benchmark::State& state) {
    Engine& engine = *home().engine;
    for (auto _ : state) {
        const double before = residentMb();
        auto window = std::make_unique<MainWindow>();
        window->setEngine(&engine);
        window->search().setQuery(QStringLiteral("zeppelin"));
        window->search().run(engine.knowledge().kbFiles(), engine.knowledge().kbRoot(),
                             QDateTime::currentDateTime());
        QCoreApplication::processEvents();
        state.counters["open_list_MB"] = residentMb() - before;
        state.counters["rows"] = window->records()->rowCount();
        benchmark::DoNotOptimize(window->hits()->count());
    }
}
BENCHMARK(OpenWindowMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void RecordListFill(benchmark::State& state) {
    Engine& engine = *home().engine;
    const auto now = [] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); };
    for (auto _ : state) {
        RecordListModel records(engine.knowledge(), engine.projects(), engine.recordEdits(), now);
        records.setProject(QStringLiteral("Weekly"));
        if (records.rowCount() != pelnor::bench::kLibraryRecords) {
            state.SkipWithError("not every record is listed");
        }
    }
}
BENCHMARK(RecordListFill)->Unit(benchmark::kMillisecond);

void SearchKeystroke(benchmark::State& state) {
    Engine& engine = *home().engine;
    MainWindow window;
    window.setEngine(&engine);
    if (window.itemProject() != u"Weekly") {
        state.SkipWithError("the window is not on the project");
        return;
    }
    KbSearch& search = window.search();
    const auto keystroke = [&](const QString& typed) {
        search.setQuery(typed);
        search.run(engine.knowledge().kbFiles(), engine.knowledge().kbRoot(),
                   QDateTime::currentDateTime());
    };
    keystroke(QStringLiteral("zeppelin")); // reads every file once
    const QString word = QStringLiteral("zeppelin");
    qsizetype typed = 3;
    for (auto _ : state) {
        keystroke(word.left(typed));
        typed = typed == word.size() ? 3 : typed + 1;
    }
    keystroke(word);
    if (window.hits()->count() != 1) {
        state.SkipWithError("the one hit was not found");
    }
}
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
