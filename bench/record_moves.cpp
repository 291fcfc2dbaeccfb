// Moving a project's 1,000 meeting records to another project, one record at a time as the
// record list does it: each record document through the knowledge base (its index entries
// move along), its companion transcript, record JSON and kept recording (1 MB) beside it,
// its project line rewritten, and the published lists refreshed. Reported as the time per
// record ("ms per record"); items per second give the rate.
#include "session/Engine.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kRecords = 1000;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_record_moves";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::abort();
    }
}

QString recordName(int i) {
    return QStringLiteral("2025-03-04 %1 Weekly review %2.md")
        .arg(i % 2400, 4, 10, QLatin1Char('0'))
        .arg(i);
}

// `project` with kRecords records and their three companions.
void fillProject(const QString& root, const QString& project) {
    const QString transcripts = root + u'/' + project + QStringLiteral("/transcripts");
    QDir().mkpath(transcripts);
    const QByteArray audio(1 << 20, 'a');
    for (int i = 0; i < kRecords; ++i) {
        const QString name = recordName(i);
        const QString stem = name.chopped(3);
        QByteArray text = "# Weekly review\n\n- 项目 / Project: " + project.toUtf8() +
                          "\n- 转写 / Transcript: transcripts/" + stem.toUtf8() +
                          " 转写.md\n\n## 笔记 / Notes\n\n";
        for (int line = 0; line < 40; ++line) {
            text += "- item " + QByteArray::number(line) + ": the plan for the launch is agreed\n";
        }
        write(root + u'/' + project + u'/' + name, text);
        write(transcripts + u'/' + stem + QStringLiteral(" 转写.md"), text);
        write(transcripts + u'/' + stem + QStringLiteral(" 转写.json"), "{}");
        write(transcripts + u'/' + stem + QStringLiteral(" 录音.m4a"), audio);
    }
}

void BM_MoveProjectOfRecords(benchmark::State& state) {
    app();
    for (auto _ : state) {
        state.PauseTiming();
        corvela::test::TempHome home;
        corvela::Engine engine(home.services());
        const QString root = engine.knowledge().kbRoot();
        fillProject(root, QStringLiteral("Alpha"));
        QDir().mkpath(root + QStringLiteral("/Beta"));
        engine.knowledge().kb()->reindex();
        engine.knowledge().refreshKnowledgeBase();
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i) {
            engine.moveFileToProject(recordName(i), QStringLiteral("Alpha"),
                                     QStringLiteral("Beta"));
        }
        const std::chrono::duration<double, std::milli> spent =
            std::chrono::steady_clock::now() - started;
        state.PauseTiming();
        state.counters["ms per record"] = spent.count() / kRecords;
        if (QDir(root + QStringLiteral("/Beta/transcripts")).entryList(QDir::Files).size() !=
            3 * kRecords) {
            state.SkipWithError("not every companion moved");
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_MoveProjectOfRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
