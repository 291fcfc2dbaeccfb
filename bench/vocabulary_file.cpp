// The vocabulary file's editing operations on a large project file: accepting every
// suggestion of a file with N suggestion lines, and writing one entry into a file with N
// confirmed lines. Both should fit O(N): each reads every line once.
#include "languages/Vocabulary.h"

#include <benchmark/benchmark.h>

namespace {

using corvela::Vocabulary;

QString lines(const char* pattern, qsizetype count) {
    QString text;
    for (qsizetype i = 0; i < count; ++i) {
        text += QString::fromUtf8(pattern).arg(i) + u'\n';
    }
    return text;
}

void BM_AcceptAllSuggestions(benchmark::State& state) {
    const QString text = Vocabulary::templateText() + Vocabulary::suggestionsHeading() +
                         QStringLiteral("\n\n") + lines("术语%1 | 树语%1, 数语%1", state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vocabulary::acceptAllSuggestions(text).size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AcceptAllSuggestions)
    ->Arg(1'000)
    ->Arg(4'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_UpsertIntoLargeFile(benchmark::State& state) {
    const QString text =
        Vocabulary::templateText() + lines("Product%1 | produkt%1  # name", state.range(0));
    const QStringList forms{QStringLiteral("new form")};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vocabulary::upsert(QStringLiteral("Product7"), forms, std::nullopt,
                                                    std::nullopt, text, true)
                                     .size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_UpsertIntoLargeFile)
    ->Arg(1'000)
    ->Arg(4'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
