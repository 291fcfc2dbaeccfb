// A project of 5,000 meeting records, each with its companion transcript: the record list's
// first fill (records newest first, under their date headings) and one full-text search
// keystroke over every record and transcript, once the files were read (the search keeps
// them while they are unchanged) and, apart, the first search that reads them all.
// Goals: the fill under 200 ms, a keystroke under 100 ms.
#include "knowledge/KbSearch.h"
#include "library/RecordList.h"

#include "TempDir.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

namespace {

using namespace corvela;

constexpr int kRecords = 5000;

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::abort();
    }
}

struct Library {
    pelnor::test::TempDir dir;
    QString root = QString::fromStdString(dir.path().string());
    std::vector<pelnor::KbFile> files;

    Library() {
        const QString project = root + QStringLiteral("/Weekly");
        QDir().mkpath(project + QStringLiteral("/transcripts"));
        const QDate first(2023, 1, 1);
        for (int i = 0; i < kRecords; ++i) {
            const QDateTime at(first.addDays(i / 4), QTime(9 + i % 4, 0));
            const QString stem = at.toString(QStringLiteral("yyyy-MM-dd HHmm")) +
                                 QStringLiteral(" Weekly review %1").arg(i);
            QByteArray record = "# Weekly review\n\n- 项目 / Project: Weekly\n- 时间 / Time: " +
                                at.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toUtf8() +
                                "\n\n## 笔记 / Notes\n\n";
            QByteArray transcript = "# Weekly review · 转写 / Transcript\n\n";
            for (int line = 0; line < 10; ++line) {
                record += "- item " + QByteArray::number(line) + ": the plan is agreed\n";
            }
            for (int line = 0; line < 60; ++line) {
                transcript += "**S" + QByteArray::number(line % 3 + 1) + "** · 09:00:00  \n";
                transcript += "We went over line " + QByteArray::number(line) +
                              " of the launch and what marketing needs.\n\n";
            }
            if (i == kRecords / 2) {
                transcript += "**S1** · 10:00:00  \nThe zeppelin arrives on Friday.\n";
            }
            write(project + u'/' + stem + QStringLiteral(".md"), record);
            write(project + QStringLiteral("/transcripts/") + stem + QStringLiteral(" 转写.md"),
                  transcript);
            files.push_back(
                {.name = (stem + QStringLiteral(".md")).toStdString(), .project = "Weekly"});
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
