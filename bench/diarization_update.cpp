#include "diarization/DiarizerTimeline.h"
#include "diarization/SortformerStateUpdater.h"
#include "hub/SortformerConfig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The per-chunk cost of the Sortformer pipeline apart from the network: the state update
// (FIFO, cache moves and compressions) and the timeline step, with the standard preset's
// sizes and probabilities that change speakers every few seconds.
namespace {

using pelnor::speech::DiarizerTimeline;
using pelnor::speech::DiarizerTimelineConfig;
using pelnor::speech::SortformerConfig;
using pelnor::speech::SortformerStateUpdater;
using pelnor::speech::SortformerStreamingState;

float activity(long frame, int slot) {
    const long speaker = (frame / 40) % 3;
    return speaker == slot ? 0.8F + 0.1F * std::sin(static_cast<float>(frame)) : 0.05F;
}

void BM_StateUpdateAndTimelinePerChunk(benchmark::State& state) {
    const auto config = SortformerConfig::standard();
    const SortformerStateUpdater updater(config);
    SortformerStreamingState streaming(config);
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    const int S = config.numSpeakers;
    const int D = config.preEncoderDims;
    std::vector<float> embeddings(static_cast<std::size_t>(14 * D), 0.25F);
    long frame = 0;
    for (auto _ : state) {
        const int lc = frame == 0 ? 0 : 1;
        const int frames = lc + config.chunkLen + config.chunkRightContext;
        const int before = streaming.spkcacheLength + streaming.fifoLength;
        std::vector<float> preds;
        preds.reserve(static_cast<std::size_t>((before + frames) * S));
        for (int f = 0; f < before + frames; ++f) {
            for (int s = 0; s < S; ++s) {
                preds.push_back(activity(frame + f, s));
            }
        }
        auto update = updater.streamingUpdate(
            streaming, std::span(embeddings).first(static_cast<std::size_t>(frames * D)), preds, lc,
            config.chunkRightContext);
        auto step =
            timeline.addPredictions(std::move(update.confirmed), std::move(update.tentative));
        benchmark::DoNotOptimize(step);
        frame += config.chunkLen;
    }
    state.SetLabel("one 0.48 s chunk");
}
BENCHMARK(BM_StateUpdateAndTimelinePerChunk);

void BM_TimelineStepPerChunk(benchmark::State& state) {
    DiarizerTimeline timeline(DiarizerTimelineConfig::sortformerDefault());
    long frame = 0;
    for (auto _ : state) {
        std::vector<float> finalized;
        std::vector<float> tentative;
        for (int f = 0; f < 6; ++f) {
            for (int s = 0; s < 4; ++s) {
                finalized.push_back(activity(frame + f, s));
            }
        }
        for (int f = 6; f < 13; ++f) {
            for (int s = 0; s < 4; ++s) {
                tentative.push_back(activity(frame + f, s));
            }
        }
        auto step = timeline.addPredictions(std::move(finalized), std::move(tentative));
        benchmark::DoNotOptimize(step);
        frame += 6;
    }
}
BENCHMARK(BM_TimelineStepPerChunk);

} // namespace
