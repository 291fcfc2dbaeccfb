// The whisper analyzer's real-time factor on the espeak-ng speech of the classic recognizer's
// benchmark (bench_caption_fix): the model of the model store when one is installed, else
// the tiny test model, whose figure measures the plumbing only.
#include "platform/speechanalyzer/WhisperAnalyzer.h"
#include "platform/speechanalyzer/WhisperModelFile.h"

#include "TestModels.h"

#include <benchmark/benchmark.h>

namespace {

// Seconds of analysis per second of speech, as the counter "rtf": the whole speech is fed,
// then the analyzer finalizes it (volatile results on, as the recognizer asks).
void BM_WhisperRealTimeFactor(benchmark::State& state) {
    const std::vector<float> speech = pelnor::test::test_samples("classic_speech_16k.f32");
    const corvela::WhisperModelFile installed;
    const std::filesystem::path model =
        installed.present() ? installed.path() : pelnor::test::test_model("whisper-tiny.bin");
    if (speech.empty() || !std::filesystem::exists(model)) {
        state.SkipWithError("no speech or no whisper model");
        return;
    }
    state.SetLabel(model.filename().string());
    double analysed = 0;
    for (auto _ : state) {
        auto transcriber = std::make_shared<corvela::WhisperTranscriber>(
            "en-US",
            corvela::SpeechTranscriber::Options{.volatileResults = true, .audioTimeRange = true});
        corvela::WhisperAnalyzer analyzer(model, transcriber, {});
        auto input = std::make_shared<corvela::AnalyzerInputStream>();
        if (!analyzer.start(input).get()) {
            state.SkipWithError("the model did not load");
            return;
        }
        for (std::size_t at = 0; at < speech.size(); at += 1600) {
            const auto end = std::min(at + 1600, speech.size());
            input->yield(std::make_shared<const corvela::PcmBuffer>(corvela::PcmBuffer{
                .sampleRate = 16000,
                .channels = 1,
                .samples = std::vector<float>(speech.begin() + static_cast<long>(at),
                                              speech.begin() + static_cast<long>(end))}));
        }
        input->finish();
        (void)analyzer.finalizeAndFinishThroughEndOfInput().get();
        analysed += static_cast<double>(speech.size()) / 16000.0;
    }
    state.counters["rtf"] =
        benchmark::Counter(analysed, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WhisperRealTimeFactor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
