// The knowledge base's background work on the whole controller, built in a temporary home as
// in its tests, with the tiny generated embedding model as the local search model:
//   - an embedding pass over 10,000 chunks, reported as the controller's and the knowledge
//     base's time per chunk beside the model's own (the same texts embedded by the model
//     directly, in the pass's batches of 32);
//   - the rescan after the sync-folder watcher saw one document change in a tree of 20,000
//     documents, from the change to the refreshed lists (goal: under 1 s).
#include "embed/LocalEmbedder.h"
#include "session/Engine.h"

#include "QtTestFiles.h"
#include "SearchModelFile.h"
#include "TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// QCoreApplication keeps references to argc and argv, so they are static like the instance itself.
// Both benchmarks call this first, since the waits below need an application to process events,
// and the second call gets the same object, as a process may have only one.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_kb_embedding";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

// Keeps the fraction, so 1,500 ms gives 1.5; SetIterationTime expects its value in seconds.
double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The loop body sets everything up from nothing, but with manual timing only the value handed to
// SetIterationTime counts as the benchmark's time. Each failed check skips the benchmark with an
// error and returns, so no figures come from an incomplete run.
void BM_EmbeddingPassOf10000Chunks(benchmark::State& state) {
    app();
    constexpr int kChunks = 10'000;
    for (auto _ : state) {
        corvela::test::TempHome home;
        // The model and the documents must be in the home before the engine is built, because the
        // chunks are expected to be pending as soon as its constructor returns.
        corvela::test::installSearchModel(home);
        // 100 documents of 100 chunks.
        for (int d = 0; d < 100; ++d) {
            pelnor::test::writeBytes(
                home.path("data/Pelnor/kb/Bench/doc%1.md").arg(d),
                corvela::test::documentOfChunks(kChunks / 100, QString("topic%1").arg(d)));
        }
        corvela::Engine engine(home.services());
        const auto& kb = engine.knowledge().kb();
        // The counters below divide by kChunks, so the number of pending chunks must match it
        // exactly.
        if (kb->vectors_pending() != kChunks) {
            state.SkipWithError("the documents did not give 10,000 chunks");
            return;
        }
        // What the model alone takes for the same passages.
        std::vector<std::string> texts;
        // Copies the texts out, so that they can be used once the callback has returned.
        kb->with_project_map([&](const auto& projects) {
            for (const auto& chunk : projects.at("Bench").index.chunks) {
                texts.push_back(chunk.heading.str() + "\n" + chunk.text.str());
            }
        });
        // Loaded with the engine's own model path and thread count, so that the two times can be
        // compared. Loading is finished before the model's clock starts.
        auto model = pelnor::LocalEmbedder::load(
            engine.services().searchModelPath.toStdString(),
            corvela::EmbeddingControl::kSearchModelId, true,
            static_cast<std::uint32_t>(engine.services().searchModelThreads));
        if (!model) {
            state.SkipWithError(model.error().display().c_str());
            return;
        }
        const auto modelStart = Clock::now();
        // 10,000 texts make 313 batches; the last starts at 9,984 and holds 16, which is why the
        // end is capped at texts.size().
        for (std::size_t i = 0; i < texts.size(); i += 32) {
            std::vector<std::string> batch(
                texts.begin() + static_cast<std::ptrdiff_t>(i),
                texts.begin() + static_cast<std::ptrdiff_t>(std::min(i + 32, texts.size())));
            (void)(*model)->embed_now(batch, pelnor::EmbedKind::Passage);
        }
        const double modelSeconds = seconds(Clock::now() - modelStart);

        const auto passStart = Clock::now();
        engine.scheduleEmbedding();
        // Waits up to an hour while processing events. The wait returns at once if no pass is
        // running, so the check for pending vectors below is what shows that the work was really
        // done.
        if (!QTest::qWaitFor([&] { return !engine.embedding().passRunning(); }, 3'600'000)) {
            state.SkipWithError("the pass did not end");
            return;
        }
        const double passSeconds = seconds(Clock::now() - passStart);
        if (kb->vectors_pending() != 0) {
            state.SkipWithError("the pass left chunks without vectors");
            return;
        }
        state.SetIterationTime(passSeconds);
        state.counters["pass_ms_per_chunk"] = passSeconds * 1000 / kChunks;
        state.counters["model_ms_per_chunk"] = modelSeconds * 1000 / kChunks;
        // With a pass of 50 s and 40 s for the model alone, the three counters read 5, 4 and 1 ms.
        state.counters["overhead_ms_per_chunk"] = (passSeconds - modelSeconds) * 1000 / kChunks;
    }
}
BENCHMARK(BM_EmbeddingPassOf10000Chunks)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The tree and the engine are built once, ahead of the loop; the iterations then rewrite one
// document in the same tree.
void BM_RescanAfterOneChangeIn20000Documents(benchmark::State& state) {
    app();
    corvela::test::TempHome home;
    const QString sync = home.path("sync");
    const QString syncKb = sync + "/Documents/kb";
    // 100 projects of 200 short documents.
    for (int p = 0; p < 100; ++p) {
        for (int d = 0; d < 200; ++d) {
            // None of these texts contains "walrus", the word searched for after each rescan, so a
            // hit must come from a rewritten document.
            pelnor::test::writeBytes(
                syncKb + QString("/P%1/doc%2.md").arg(p).arg(d),
                QString("# Doc %1\n\nThe harbour note %1 of project %2.\n").arg(d).arg(p).toUtf8());
        }
    }
    {
        // The block ends this Settings object's life, after sync(), before the engine is built on
        // the same home, so the engine starts with the sync folder already set.
        corvela::Settings settings(home.settingsFilePath());
        settings.setValue("syncFolder", sync);
        settings.sync();
    }
    corvela::Engine engine(home.services());
    auto placing = corvela::MainTask::start([&](std::shared_ptr<corvela::CancellationToken>) {
        return corvela::KnowledgeControl::placeKnowledgeBase(QPointer(&engine.knowledge()));
    });
    if (!QTest::qWaitFor([&] { return !placing.running(); }, 3'600'000)) {
        state.SkipWithError("the knowledge base was not placed");
        return;
    }
    if (engine.knowledge().kb()->files().size() != 20'000) {
        state.SkipWithError("the tree did not give 20,000 documents");
        return;
    }
    engine.knowledge().setTargetProject("P42");
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Written before the clock starts, so the write itself is not counted. The round number
        // makes the content differ from the previous round's.
        pelnor::test::writeBytes(
            syncKb + "/P42/doc7.md",
            QString("# Doc 7\n\nChanged %1: the walrus.\n").arg(round).toUtf8());
        const auto start = Clock::now();
        // Called directly, so the time holds no delay from a file watcher noticing the change.
        engine.knowledge().syncFolderChanged();
        if (!QTest::qWaitFor([&] { return !engine.knowledge().syncFolderScanning(); }, 600'000)) {
            state.SkipWithError("the rescan did not end");
            return;
        }
        // The time is taken before the search, which serves as a check and is not part of the
        // figure.
        state.SetIterationTime(seconds(Clock::now() - start));
        if (engine.knowledge().kb()->search("walrus", 5).empty()) {
            state.SkipWithError("the changed document was not taken in");
            return;
        }
    }
}
BENCHMARK(BM_RescanAfterOneChangeIn20000Documents)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
