// The mel front end's speed on one core, as a multiple of real time (the counter
// "realtime_factor"): the default settings over ten seconds of 16 kHz audio. The goal is
// above 4,000.
#include "hub/audio/AudioMelSpectrogram.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_MelTenSeconds(benchmark::State& state) {
    pelnor::speech::AudioMelSpectrogram mel;
    std::vector<float> audio(160000);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = 0.3f * std::sin(0.07f * static_cast<float>(i)) +
                   0.1f * std::sin(0.9f * static_cast<float>(i));
    }
    for (auto _ : state) {
        auto result = mel.computeFlat(audio, 0.0f);
        benchmark::DoNotOptimize(result.mel.data());
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        10.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MelTenSeconds)->Unit(benchmark::kMillisecond);

} // namespace
