// The echo canceller on one core, fed in 10 ms blocks, beside a bare loop over the WebRTC
// audio-processing module with the same configuration, in the same run: the difference is
// what the wrapper costs (its frame buffers, the copy that keeps non-finite samples out, the
// vector it returns, the calls through the module library's C interface). The stage benchmark
// shows what the noise suppressor and the full-band high-pass filter cost on top of the
// canceller alone.
#include "echo/EchoCanceller.h"
#include "echo/apm/ApmConfig.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace {

constexpr std::size_t kRate = 16000;
constexpr std::size_t kSeconds = 10;
constexpr std::size_t kFrame = pelnor::EchoCanceller::kFrameLen;

// A far end of noise bursts in a speech-like rhythm, and a microphone that hears it 40 ms
// later at -6 dB over a little room noise.
struct Streams {
    std::vector<float> reference;
    std::vector<float> microphone;
};

const Streams& streams() {
    static const Streams s = [] {
        Streams out;
        const std::size_t total = kRate * kSeconds;
        out.reference.resize(total);
        out.microphone.resize(total);
        std::uint32_t seed = 12345;
        auto noise = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
        };
        for (std::size_t i = 0; i < total; ++i) {
            const float envelope = std::sin(static_cast<float>(i) * 3.14159265f * 3.0f / kRate);
            out.reference[i] = 0.4f * envelope * envelope * noise();
        }
        const std::size_t delay = kRate * 40 / 1000;
        for (std::size_t i = 0; i < total; ++i) {
            const float echo = i >= delay ? 0.5f * out.reference[i - delay] : 0.0f;
            out.microphone[i] = echo + 0.001f * noise();
        }
        return out;
    }();
    return s;
}

// The module with `config`, fed frame by frame as the canceller feeds it, with nothing
// around it.
class BareLoop {
public:
    explicit BareLoop(const webrtc::AudioProcessing::Config& config)
        : apm_(webrtc::AudioProcessingBuilder().Create()) {
        apm_->ApplyConfig(config);
    }
    void run() {
        const Streams& s = streams();
        const webrtc::StreamConfig stream(kRate, 1);
        for (std::size_t at = 0; at + kFrame <= s.microphone.size(); at += kFrame) {
            const float* ref = s.reference.data() + at;
            float* renderOut = render_.data();
            apm_->ProcessReverseStream(&ref, stream, stream, &renderOut);
            const float* mic = s.microphone.data() + at;
            float* captureOut = capture_.data();
            apm_->ProcessStream(&mic, stream, stream, &captureOut);
            benchmark::DoNotOptimize(capture_);
        }
    }

private:
    rtc::scoped_refptr<webrtc::AudioProcessing> apm_;
    std::array<float, kFrame> render_{};
    std::array<float, kFrame> capture_{};
};

void run_canceller(pelnor::EchoCanceller& canceller) {
    const Streams& s = streams();
    const std::span<const float> mic(s.microphone);
    const std::span<const float> ref(s.reference);
    for (std::size_t at = 0; at < mic.size(); at += kFrame) {
        auto cleaned = canceller.process(mic.subspan(at, kFrame), ref.subspan(at, kFrame));
        benchmark::DoNotOptimize(cleaned);
    }
}

double seconds_of(const std::function<void()>& pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// realtime_factor is seconds of audio cleaned per second of processing; the goal is above 100.
static void BM_EchoCancellerRealTimeFactor(benchmark::State& state) {
    pelnor::EchoCanceller canceller;
    for (auto _ : state) {
        run_canceller(canceller);
    }
    state.counters["realtime_factor"] = benchmark::Counter(
        static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EchoCancellerRealTimeFactor)->Unit(benchmark::kMillisecond);

// Each iteration cleans the same 10 s through the canceller and through the bare loop, one
// after the other, so that both see the same machine. wrapper_cost_pct is the canceller's
// time over the bare loop's, less 100 (the goal is at most 5).
static void BM_EchoCancellerAgainstTheBareModule(benchmark::State& state) {
    pelnor::EchoCanceller canceller;
    BareLoop bare(pelnor::apmConfig());
    double wrapped = 0;
    double alone = 0;
    for (auto _ : state) {
        wrapped += seconds_of([&] { run_canceller(canceller); });
        alone += seconds_of([&] { bare.run(); });
    }
    state.counters["wrapper_cost_pct"] = (wrapped / alone - 1) * 100;
    state.counters["bare_realtime_factor"] =
        static_cast<double>(kSeconds * state.iterations()) / alone;
}
BENCHMARK(BM_EchoCancellerAgainstTheBareModule)->Unit(benchmark::kMillisecond);

// The bare module with the canceller alone, then with the noise suppressor, then with the
// full-band high-pass filter, then with both (the canceller's configuration), interleaved.
// ns_cost_pct and hpf_cost_pct are each stage's time on top of the canceller alone, in
// percent of it; both_cost_pct is the two together.
static void BM_EchoCancellerStageCosts(benchmark::State& state) {
    auto with = [](bool noise, bool highPass) {
        auto config = pelnor::apmConfig();
        config.noise_suppression.enabled = noise;
        config.high_pass_filter.enabled = highPass;
        return config;
    };
    BareLoop alone(with(false, false));
    BareLoop noise(with(true, false));
    BareLoop highPass(with(false, true));
    BareLoop both(with(true, true));
    double t[4] = {};
    for (auto _ : state) {
        t[0] += seconds_of([&] { alone.run(); });
        t[1] += seconds_of([&] { noise.run(); });
        t[2] += seconds_of([&] { highPass.run(); });
        t[3] += seconds_of([&] { both.run(); });
    }
    state.counters["ns_cost_pct"] = (t[1] / t[0] - 1) * 100;
    state.counters["hpf_cost_pct"] = (t[2] / t[0] - 1) * 100;
    state.counters["both_cost_pct"] = (t[3] / t[0] - 1) * 100;
}
BENCHMARK(BM_EchoCancellerStageCosts)->Unit(benchmark::kMillisecond);
