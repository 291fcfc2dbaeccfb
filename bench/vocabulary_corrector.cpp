// The vocabulary corrector on a 2,000-entry vocabulary over a 3-hour meeting: about 3,600
// caption lines of mixed Chinese and English, each corrected on its own as the live session
// does. Then one text with many matches of one form, at two sizes, for the time per
// character: a Latin form, a Chinese form, and a term that holds its own form; the fitted
// complexity should read O(N).
#include "languages/VocabularyCorrector.h"

#include <benchmark/benchmark.h>

namespace {

using corvela::Vocabulary;

QString vocabularyText(int entries) {
    QString text = Vocabulary::templateText();
    for (int i = 0; i < entries; ++i) {
        if (i % 2 == 0) {
            text += QStringLiteral("Product%1 | produkt%1, prodact%1  # name\n").arg(i);
        } else {
            text += QStringLiteral("术语%1 | 树语%1, 数语%1\n").arg(i);
        }
    }
    return text;
}

QStringList transcript(int lines) {
    QStringList out;
    for (int i = 0; i < lines; ++i) {
        out << QStringLiteral("我们下周讨论 produkt%1 的发布计划，还有树语%2 和 budget %3 的问题")
                   .arg(i % 2000 / 2 * 2)
                   .arg(i % 2000 | 1)
                   .arg(i);
    }
    return out;
}

void BM_CorrectThreeHours(benchmark::State& state) {
    const Vocabulary::Corrector corrector(Vocabulary::parse(vocabularyText(2000)), {}, nullptr);
    const QStringList lines = transcript(3600);
    for (auto _ : state) {
        qsizetype changed = 0;
        for (const QString& line : lines) {
            changed += corrector.apply(line) != line;
        }
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_CorrectThreeHours)->Unit(benchmark::kMillisecond);

void BM_BuildCorrector(benchmark::State& state) {
    const QList<Vocabulary::Entry> entries = Vocabulary::parse(vocabularyText(2000));
    for (auto _ : state) {
        Vocabulary::Corrector corrector(entries, {}, nullptr);
        benchmark::DoNotOptimize(corrector.rules().size());
    }
}
BENCHMARK(BM_BuildCorrector)->Unit(benchmark::kMillisecond);

// `matches` occurrences of `form`, each followed by a blank.
void correctMany(benchmark::State& state, const char* vocabulary, const QString& form) {
    const Vocabulary::Corrector corrector(Vocabulary::parse(QString::fromUtf8(vocabulary)), {},
                                          nullptr);
    const QString text = (form + u' ').repeated(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(corrector.apply(text).size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_ManyLatinMatches(benchmark::State& state) {
    correctMany(state, "Kubernetes | kubernetis", QStringLiteral("kubernetis"));
}
BENCHMARK(BM_ManyLatinMatches)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ManyChineseMatches(benchmark::State& state) {
    correctMany(state, "柯维 | 科维", QStringLiteral("科维"));
}
BENCHMARK(BM_ManyChineseMatches)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

void BM_ManyFormsInsideTheirTerm(benchmark::State& state) {
    correctMany(state, "New York | York\nYork York | york", QStringLiteral("York"));
}
BENCHMARK(BM_ManyFormsInsideTheirTerm)
    ->Arg(10'000)
    ->Arg(40'000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
