// A three-hour record of 3,000 lines in the reader: the replacement's preview over every line
// per keystroke (a Latin and a Chinese form), the line under the playhead at the record's
// end (the longest walk), and parsing the record with its notes and questions for reading.
// Goals: the preview under 20 ms, the lookup under 0.1 ms.
#include "library/RecordDocument.h"
#include "reader/LineRanges.h"
#include "records/RecordWords.h"

#include <benchmark/benchmark.h>

#include "ThreeHourRecord.h"

namespace {

using namespace corvela;
using namespace corvela::bench;

void ReplacePreview(benchmark::State& state, const char* form) {
    const TranscriptRecord record = threeHourRecord();
    const QString wrong = QString::fromUtf8(form);
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecordWords::countLinesMatching(record, wrong));
    }
}
BENCHMARK_CAPTURE(ReplacePreview, latin, "gpt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReplacePreview, chinese, "预算")->Unit(benchmark::kMillisecond);

void PlayheadLine(benchmark::State& state) {
    const LineRanges::Ranges ranges = LineRanges::of(threeHourRecord());
    for (auto _ : state) {
        benchmark::DoNotOptimize(LineRanges::lineAt(ranges, kRecordSeconds - 0.5));
    }
}
BENCHMARK(PlayheadLine)->Unit(benchmark::kMicrosecond);

void ParseForReading(benchmark::State& state) {
    const TranscriptRecord record = threeHourRecord();
    const QString markdown = threeHourNotes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecordDocument(record, markdown).outline.size());
    }
}
BENCHMARK(ParseForReading)->Unit(benchmark::kMillisecond);

} // namespace
