#include "echo/EchoCanceller.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kRate = 16000;
constexpr std::size_t kSeconds = 10;

// A far end of noise bursts in a speech-like rhythm, and a microphone that hears it 40 ms
// later at -6 dB over a little room noise.
struct Streams {
    std::vector<float> reference;
    std::vector<float> microphone;
};

Streams make_streams() {
    Streams s;
    const std::size_t total = kRate * kSeconds;
    s.reference.resize(total);
    s.microphone.resize(total);
    std::uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    };
    for (std::size_t i = 0; i < total; ++i) {
        const float envelope = std::sin(static_cast<float>(i) * 3.14159265f * 3.0f / kRate);
        s.reference[i] = 0.4f * envelope * envelope * noise();
    }
    const std::size_t delay = kRate * 40 / 1000;
    for (std::size_t i = 0; i < total; ++i) {
        const float echo = i >= delay ? 0.5f * s.reference[i - delay] : 0.0f;
        s.microphone[i] = echo + 0.001f * noise();
    }
    return s;
}

} // namespace

// The echo canceller on one core, fed in 10 ms blocks. realtime_factor is seconds of audio
// cleaned per second of processing; the goal is above 100.
static void BM_EchoCancellerRealTimeFactor(benchmark::State& state) {
    const Streams streams = make_streams();
    pelnor::EchoCanceller canceller;
    const std::span<const float> mic(streams.microphone);
    const std::span<const float> ref(streams.reference);
    for (auto _ : state) {
        for (std::size_t at = 0; at < mic.size(); at += 160) {
            auto cleaned = canceller.process(mic.subspan(at, 160), ref.subspan(at, 160));
            benchmark::DoNotOptimize(cleaned);
        }
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EchoCancellerRealTimeFactor)->Unit(benchmark::kMillisecond);
