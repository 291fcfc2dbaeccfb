// On-device translation of caption lines through the installed English-Spanish Apertium
// pair: one line through a session's running pipeline, against one line through a session
// made for it, which starts its pipeline first, as every line once did. The ratio of the two
// is what keeping the pipeline saves per line; the first is what live captions wait.
#include "async/CoreAwait.h"
#include "platform/translation/ApertiumSession.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using corvela::ApertiumSession;

void application() {
    static int argc = 1;
    static char name[] = "bench_apertium_session";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

const QString kLine =
    QStringLiteral("We will talk about the release plan next week, and the budget.");

bool translate(ApertiumSession& session) {
    return QCoro::waitFor(corvela::awaitCore(session.translate(kLine))).has_value();
}

void BM_LineThroughTheRunningPipeline(benchmark::State& state) {
    application();
    ApertiumSession session(QStringLiteral("apertium"), QStringLiteral("en"), QStringLiteral("es"));
    if (!QCoro::waitFor(session.prepare()) || !translate(session)) {
        state.SkipWithError("the eng-spa pair is not installed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(translate(session));
    }
}
BENCHMARK(BM_LineThroughTheRunningPipeline)->Unit(benchmark::kMillisecond);

void BM_LineThroughANewPipeline(benchmark::State& state) {
    application();
    for (auto _ : state) {
        ApertiumSession session(QStringLiteral("apertium"), QStringLiteral("en"),
                                QStringLiteral("es"));
        if (!QCoro::waitFor(session.prepare())) {
            state.SkipWithError("the eng-spa pair is not installed");
            return;
        }
        benchmark::DoNotOptimize(translate(session));
    }
}
BENCHMARK(BM_LineThroughANewPipeline)->Unit(benchmark::kMillisecond);

} // namespace
