// Every export of a 4-hour meeting of 10,000 lines. Goals: under 20 ms for the SRT and
// WebVTT subtitles, under 50 ms for each other text format and under 0.5 s for the PDF, the
// first PDF of the process (its fonts found and loaded) as well as the later ones. The PDF's
// pages are laid out and drawn on worker threads, so its figures are real time.
#include "records/Exporter.h"
#include "records/TranscriptFile.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using corvela::Exporter;
using corvela::TranscriptRecord;

const TranscriptRecord& longMeeting() {
    static const TranscriptRecord record = [] {
        TranscriptRecord r;
        r.title = QStringLiteral("季度规划 Quarterly planning");
        r.project = QStringLiteral("Alpha");
        r.start = QDateTime(QDate(2025, 3, 1), QTime(9, 0));
        r.end = r.start.addSecs(4 * 3600);
        r.location = QStringLiteral("Room 1");
        r.notes =
            QStringLiteral("## 笔记 / Notes\n\n- **Decision**: ship in May\n- 待办：发送报告\n");
        const QString speakers[] = {QStringLiteral("王小明"), QStringLiteral("Alice"),
                                    QStringLiteral("Bob"), QStringLiteral("李雷")};
        for (int i = 0; i < 10'000; ++i) {
            TranscriptRecord::Line line{
                .t = i * 1.44 + 1,
                .speaker = speakers[(i / 3) % 4],
                .text = i % 2 ? QStringLiteral("我们下周再讨论这个预算问题，然后确定时间表。")
                              : QStringLiteral(
                                    "Let us review the budget and the timeline again next week."),
            };
            if (i % 2 == 0) {
                line.translation = QStringLiteral("我们下周再看一下预算和时间表。");
            }
            r.lines.push_back(std::move(line));
        }
        return r;
    }();
    return record;
}

template <class Render> void run(benchmark::State& state, Render render) {
    const auto& record = longMeeting();
    for (auto _ : state) {
        auto out = render(record);
        benchmark::DoNotOptimize(out);
    }
}

void markdown(benchmark::State& s) {
    run(s, [](auto& r) { return Exporter::markdown(r); });
}
void text(benchmark::State& s) {
    run(s, [](auto& r) { return Exporter::text(r); });
}
void srt(benchmark::State& s) {
    run(s, [](auto& r) { return Exporter::srt(r); });
}
void vtt(benchmark::State& s) {
    run(s, [](auto& r) { return Exporter::vtt(r); });
}
void transcriptFile(benchmark::State& s) {
    run(s, [](auto& r) { return corvela::TranscriptFile::markdown(r); });
}
void recordJson(benchmark::State& s) {
    run(s, [](auto& r) { return r.toJson(); });
}

void pdf(benchmark::State& s) {
    static int argc = 1;
    static char name[] = "bench_record_export";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QGuiApplication(argc, argv);
    }
    const auto& record = longMeeting();
    for (auto _ : s) {
        if (Exporter::pdf(record, QStringLiteral("zh")).isEmpty()) {
            s.SkipWithError("no PDF was made");
            break;
        }
    }
}
// The first PDF of the process: registered before the others, so that it runs first.
void pdfFirst(benchmark::State& s) {
    pdf(s);
}

BENCHMARK(pdfFirst)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(markdown)->Unit(benchmark::kMillisecond);
BENCHMARK(text)->Unit(benchmark::kMillisecond);
BENCHMARK(srt)->Unit(benchmark::kMillisecond);
BENCHMARK(vtt)->Unit(benchmark::kMillisecond);
BENCHMARK(transcriptFile)->Unit(benchmark::kMillisecond);
BENCHMARK(recordJson)->Unit(benchmark::kMillisecond);
BENCHMARK(pdf)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
