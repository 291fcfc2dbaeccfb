// A project of 5,000 meeting records, each with its companion transcript: the record list's
// first fill (records newest first, under their date headings) and one full-text search
// keystroke over every record and transcript, once the files were read (the search keeps
// them while they are unchanged) and, apart, the first search that reads them all.
// Goals: the fill under 200 ms, a keystroke under 100 ms.
#include "knowledge/KbSearch.h"
#include "library/RecordList.h"

#include "RecordsLibrary.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

namespace {

using namespace corvela;

struct Library {
    pelnor::test::TempDir dir;
    QString root = QString::fromStdString(dir.path().string());
    std::vector<pelnor::KbFile> files;

    Library() {
        for (const QString& name :
             pelnor::bench::writeRecordsLibrary(root + QStringLiteral("/Weekly"))) {
            files.push_back({.name = name.toStdString(), .project = "Weekly"});
        }
    }
};

Library& library() {
    static Library instance;
    return instance;
}

void ListFill(benchmark::State& state) {
    const Library& lib = library();
    const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
    for (auto _ : state) {
        const auto records = RecordList::records(lib.files, QStringLiteral("Weekly"), {}, {});
        benchmark::DoNotOptimize(RecordList::dateGroups(records, {}, now).size());
    }
}
BENCHMARK(ListFill)->Unit(benchmark::kMillisecond);

void SearchKeystroke(benchmark::State& state) {
    const Library& lib = library();
    KbSearch search;
    search.setQuery(QStringLiteral("zeppelin"));
    search.run(lib.files, lib.root, QDateTime::currentDateTime()); // reads every file once
    for (auto _ : state) {
        search.run(lib.files, lib.root, QDateTime::currentDateTime());
        if (search.hits().size() != 1) {
            state.SkipWithError("the one hit was not found");
        }
    }
}
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);

void FirstSearch(benchmark::State& state) {
    const Library& lib = library();
    for (auto _ : state) {
        KbSearch search;
        search.setQuery(QStringLiteral("zeppelin"));
        search.run(lib.files, lib.root, QDateTime::currentDateTime());
        benchmark::DoNotOptimize(search.hits().size());
    }
}
BENCHMARK(FirstSearch)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
