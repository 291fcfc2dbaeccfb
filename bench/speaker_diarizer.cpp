#include "speakers/diarizer/SerialScheduler.h"
#include "speakers/diarizer/SpeakerDiarizer.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The live speaker diarizer's own cost apart from the model: the audio intake and the model
// steps with a backend that answers at once, and the line-speaker answers over a 3-hour
// session. Three speakers take turns every 12 s.
namespace {

using corvela::SpeakerDiarizer;

// Runs each job at once on the posting thread: one pushing thread keeps it serial.
class InlineScheduler final : public corvela::SerialScheduler {
public:
    void post(std::function<void()> job) override { job(); }
};

// One frame per 1,280 samples, finalized as soon as its audio is in.
class InstantBackend final : public corvela::SpeakerTimelineModel {
public:
    int slotCount() const override { return 4; }
    int samplesPerFrame() const override { return 1280; }
    double trailSeconds() const override { return 1.04; }
    std::vector<float> process(std::span<const float> samples) override {
        buffered_ += static_cast<std::int64_t>(samples.size());
        std::vector<float> out;
        for (; buffered_ >= 1280; buffered_ -= 1280, ++frame_) {
            const long speaker = (frame_ / 150) % 3;
            for (int s = 0; s < 4; ++s) {
                out.push_back(s == speaker ? 0.8F + 0.1F * std::sin(static_cast<float>(frame_))
                                           : 0.05F);
            }
        }
        return out;
    }
    void reset() override {
        buffered_ = 0;
        frame_ = 0;
    }

private:
    std::int64_t buffered_ = 0;
    long frame_ = 0;
};

std::shared_ptr<SpeakerDiarizer> makeDiarizer() {
    return SpeakerDiarizer::create(std::make_shared<InstantBackend>(), std::nullopt,
                                   {.queue = std::make_shared<InlineScheduler>(),
                                    .log = [](pelnor::LogLevel, std::string_view) {}});
}

// One second of capture in 10 ms buffers, with the model steps it queues.
void BM_PushOneSecondOfAudio(benchmark::State& state) {
    auto diarizer = makeDiarizer();
    const std::vector<float> buffer(160, 0.1F);
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            diarizer->push(buffer);
        }
    }
    state.SetLabel("per second of audio");
}
BENCHMARK(BM_PushOneSecondOfAudio);

// Every 4 s line of a 3-hour session, asked for right after its audio.
void BM_LineSpeakersOverThreeHours(benchmark::State& state) {
    constexpr std::int64_t kLine = 4 * 16000;
    constexpr std::int64_t kSession = 3 * 3600 * 16000;
    const std::vector<float> buffer(1600, 0.1F);
    std::size_t segments = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto diarizer = makeDiarizer();
        state.ResumeTiming();
        for (std::int64_t at = 0; at < kSession; at += kLine) {
            state.PauseTiming();
            for (std::int64_t fed = 0; fed < kLine; fed += 1600) {
                diarizer->push(buffer);
            }
            state.ResumeTiming();
            segments += diarizer->lineSpeakers(at, at + kLine).size();
        }
    }
    benchmark::DoNotOptimize(segments);
    state.counters["lines"] = static_cast<double>(kSession / kLine);
}
BENCHMARK(BM_LineSpeakersOverThreeHours)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
