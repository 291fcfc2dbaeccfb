// The capture path with both sources on, per second of audio: 10 ms cycles of a 48 kHz
// stereo monitor and a 48 kHz mono microphone mixed, converted to 16 kHz, echo-cancelled
// and fanned out to the audio buffer and the sample clock. The goal is under 2% of one
// core: "cpu_share" below 0.02.
#include "audio/AudioBuffer.h"
#include "audio/SampleClock.h"
#include "audio/SystemAudioMixer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

constexpr double kRate = 48'000;
constexpr std::size_t kCycle = 480;

void CapturePathBothSources(benchmark::State& state) {
    auto buffer = std::make_shared<pelnor::AudioBuffer>(16'000, 10);
    corvela::SampleClock clock;
    corvela::SystemAudioMixer mixer(
        kRate, true, 10, corvela::AudioConverter::make(kRate, 1),
        corvela::AudioConverter::make(kRate, 1), std::make_unique<pelnor::EchoCanceller>(),
        {.handler =
             [&](const std::shared_ptr<const corvela::PcmBuffer>&, std::span<const float> samples) {
                 buffer->push(samples);
                 clock.advance(static_cast<std::int64_t>(samples.size()),
                               std::chrono::system_clock::now());
             },
         .onLevels = [](float, float) {}});

    // One second of input: speech-like noise bursts on the monitor, which the microphone
    // hears 40 ms later at half the level over a little noise of its own.
    std::vector<float> system(static_cast<std::size_t>(kRate) * 2);
    std::vector<float> microphone(static_cast<std::size_t>(kRate));
    std::uint32_t seed = 1;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    };
    for (std::size_t i = 0; i < microphone.size(); ++i) {
        const float envelope = std::sin(static_cast<float>(i) * 3.14159265f * 3.0f / 48'000.0f);
        system[2 * i] = system[2 * i + 1] = 0.4f * envelope * envelope * noise();
    }
    for (std::size_t i = 0; i < microphone.size(); ++i) {
        microphone[i] = (i >= 1'920 ? 0.5f * system[2 * (i - 1'920)] : 0.0f) + 0.001f * noise();
    }

    for (auto _ : state) {
        for (std::size_t at = 0; at + kCycle <= microphone.size(); at += kCycle) {
            const corvela::SystemAudioMixer::Buffer cycle[] = {
                {1, std::span<const float>(microphone).subspan(at, kCycle)},
                {2, std::span<const float>(system).subspan(2 * at, 2 * kCycle)},
            };
            mixer.process(cycle);
        }
    }
    // Each iteration is one second of audio, so its time is the share of one core.
    state.counters["cpu_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CapturePathBothSources)->Unit(benchmark::kMillisecond);

} // namespace
