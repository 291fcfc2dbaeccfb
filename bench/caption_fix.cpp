// CaptionFix.merge and hot words over a 3-hour transcript (about 2,700 lines of 20 words),
// and the classic recognizer's real-time factor on espeak-ng speech.
#include "platform/classicspeech/PocketSphinxEngine.h"
#include "recognition/CaptionFix.h"
#include "recognition/Hotwords.h"

#include "TestModels.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>

namespace {

constexpr int kLines = 2700;

std::vector<std::pair<QString, QString>> transcript() {
    std::vector<std::pair<QString, QString>> lines;
    for (int i = 0; i < kLines; ++i) {
        // The line number makes every pair's text different, while the casing, the missing
        // punctuation and the misspelt "onbordin" stay the same.
        const QString recognized = QStringLiteral(
            "um so their going to review the websocket api and the onbordin plan for line %1 "
            "before we send it to bob on friday");
        const QString corrected = QStringLiteral(
            "So they're going to review the WebSocket API and the onboarding plan for line %1 "
            "before we send it to Bob on Friday.");
        lines.emplace_back(recognized.arg(i), corrected.arg(i));
    }
    return lines;
}

void BM_CaptionFixMergeThreeHours(benchmark::State& state) {
    // Built before the timed loop, so that formatting the strings does not count.
    const auto lines = transcript();
    for (auto _ : state) {
        for (const auto& [recognized, corrected] : lines) {
            benchmark::DoNotOptimize(corvela::CaptionFix::merge(recognized, corrected));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CaptionFixMergeThreeHours)->Unit(benchmark::kMillisecond);

void BM_HotwordsThreeHours(benchmark::State& state) {
    const auto lines = transcript();
    // The first two terms occur in the lines in lower case, the third only misspelt, and the last
    // two not at all.
    const QStringList terms{"WebSocket", "API", "Onboarding", "Sprint Review", "Pelnor"};
    for (auto _ : state) {
        for (const auto& [recognized, corrected] : lines) {
            benchmark::DoNotOptimize(corvela::Hotwords::apply(recognized, terms));
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_HotwordsThreeHours)->Unit(benchmark::kMillisecond);

// Seconds of decoding per second of speech, as the counter "rtf".
void BM_PocketSphinxRealTimeFactor(benchmark::State& state) {
    const std::vector<float> speech = pelnor::test::test_samples("classic_speech_16k.f32");
    corvela::PocketSphinxEngine engine;
    const auto recognizer = engine.makeRecognizer("en-US");
    if (!recognizer || speech.empty()) {
        state.SkipWithError("no PocketSphinx model or speech");
        return;
    }
    double decoded = 0;
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable done;
        bool ended = false;
        auto task = recognizer->startTask({}, [&](auto result, auto) {
            // A missing result ends the wait as a final one does, otherwise a failed task would
            // block the benchmark for good; partial results are passed over.
            if (!result || result->isFinal) {
                std::lock_guard guard(mutex);
                ended = true;
                // Notified with the mutex held, so that the waiting thread cannot leave the
                // iteration and destroy `done` during the call.
                done.notify_all();
            }
        });
        task->append(corvela::PcmBuffer{.sampleRate = 16000, .channels = 1, .samples = speech});
        task->endAudio();
        // Locked only after the audio is handed over, so a handler called from within those calls
        // can take the mutex; the predicate catches an end that came before the wait.
        std::unique_lock guard(mutex);
        done.wait(guard, [&] { return ended; });
        decoded += static_cast<double>(speech.size()) / 16000.0;
    }
    // Inverting the rate gives elapsed time over speech time: 10 s of speech decoded in 2 s reads
    // 0.2.
    state.counters["rtf"] =
        benchmark::Counter(decoded, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall time, because this thread sleeps in the wait and its CPU time would miss decoding done on
// another thread.
BENCHMARK(BM_PocketSphinxRealTimeFactor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
