#include "audio/AudioBuffer.h"

#include <benchmark/benchmark.h>

#include <vector>

// One 10 ms capture buffer into the application's ring (16 kHz, 10 s).
static void BM_AudioBufferPush160(benchmark::State& state) {
    pelnor::AudioBuffer buffer(16000, 10.0);
    const std::vector<float> block(160, 0.25f);
    for (auto _ : state) {
        buffer.push(block);
    }
    state.SetItemsProcessed(state.iterations() * 160);
}
BENCHMARK(BM_AudioBufferPush160);

// The level meter's read: every sample of the full ring, once.
static void BM_AudioBufferLevelsFullRing(benchmark::State& state) {
    pelnor::AudioBuffer buffer(16000, 10.0);
    buffer.push(std::vector<float>(160'000, 0.25f));
    buffer.push(std::vector<float>(1'000, 0.5f)); // wrapped, as during a session
    for (auto _ : state) {
        auto bars = buffer.levels(static_cast<std::uint32_t>(state.range(0)), 4.0f);
        benchmark::DoNotOptimize(bars);
    }
    state.SetItemsProcessed(state.iterations() * 160'000);
}
BENCHMARK(BM_AudioBufferLevelsFullRing)->Arg(48)->Arg(1);
