// A three-hour record of 3,000 lines in the reader: the replacement's preview over every line
// per keystroke (a Latin and a Chinese form), the line under the playhead at the record's
// end (the longest walk), and parsing the record with its notes and questions for reading.
// Goals: the preview under 20 ms, the lookup under 0.1 ms.
#include "library/RecordDocument.h"
#include "reader/LineRanges.h"
#include "records/RecordWords.h"

#include <benchmark/benchmark.h>

namespace {

using namespace corvela;

constexpr int kLines = 3000;
constexpr double kSeconds = 3 * 3600;

TranscriptRecord threeHours() {
    TranscriptRecord record;
    record.start = QDateTime(QDate(2025, 3, 7), QTime(9, 0));
    record.audioSpans = std::vector<TranscriptRecord::AudioSpan>{{.t = 0, .at = 0}};
    for (int i = 0; i < kLines; ++i) {
        const double t = (i + 1) * kSeconds / kLines;
        const bool chinese = i % 3 == 0;
        record.lines.push_back(
            {.t = t,
             .speaker = QStringLiteral("S%1").arg(i % 4 + 1),
             .text =
                 chinese
                     ? QStringLiteral("我们讨论了第 %1 项预算和发布计划，还有市场的安排。").arg(i)
                     : QStringLiteral("We went over item %1 of the budget, the launch plan "
                                      "and what marketing needs from the gpt team.")
                           .arg(i),
             .translation = chinese ? std::optional<QString>() : QStringLiteral("第 %1 项").arg(i),
             .s = t - 2});
    }
    return record;
}

void ReplacePreview(benchmark::State& state, const char* form) {
    const TranscriptRecord record = threeHours();
    const QString wrong = QString::fromUtf8(form);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecordWords::countLinesMatching(record, wrong));
    }
}
BENCHMARK_CAPTURE(ReplacePreview, latin, "gpt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReplacePreview, chinese, "预算")->Unit(benchmark::kMillisecond);

void PlayheadLine(benchmark::State& state) {
    const LineRanges::Ranges ranges = LineRanges::of(threeHours());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LineRanges::lineAt(ranges, kSeconds - 0.5));
    }
}
BENCHMARK(PlayheadLine)->Unit(benchmark::kMicrosecond);

void ParseForReading(benchmark::State& state) {
    const TranscriptRecord record = threeHours();
    QString markdown = QStringLiteral("# Review\n\n## 笔记 / Notes\n\n");
    for (int i = 0; i < 60; ++i) {
        markdown += i % 10 == 0
                        ? QStringLiteral("### Topic %1\n").arg(i)
                        : QStringLiteral("- Budget of item %1 and the launch plan\n").arg(i);
    }
    markdown += QStringLiteral("\n## 问答 / Q&A\n\n");
    for (int i = 0; i < 20; ++i) {
        markdown += QStringLiteral("### What about item %1 of the budget?\n\nAgreed.\n\n").arg(i);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecordDocument(record, markdown).outline.size());
    }
}
BENCHMARK(ParseForReading)->Unit(benchmark::kMillisecond);

} // namespace
