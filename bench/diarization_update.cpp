/*
 * Drives the diarizers' streaming parts with made-up input, so no network runs. Each benchmark
 * builds its updater, timeline or front end once before its loop and carries that state from one
 * iteration to the next, which makes the iterations successive chunks of one long recording and
 * not repeats of the same chunk. Three of the four benchmarks keep a running frame number and turn
 * it into speaker probabilities through one shared function, while the front end's takes a sine
 * wave. Those probabilities are filled in inside the loops, so the reported times include that
 * work.
 */
#include "diarization/DiarizerTimeline.h"
#include "diarization/Nemotron3StateUpdater.h"
#include "diarization/Nemotron3StreamingFrontend.h"
#include "diarization/SortformerStateUpdater.h"
#include "hub/models/SortformerConfig.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The per-chunk cost of the streaming diarizers apart from the network: for Sortformer the
// state update (FIFO, cache moves and compressions) and the timeline step with the standard
// preset's sizes; for Nemotron 3 ("low") the front end's log-mel frames and chunk cut and the
// state update. Probabilities change speakers every few seconds.
namespace {

using pelnor::speech::DiarizerTimeline;
using pelnor::speech::DiarizerTimelineConfig;
using pelnor::speech::Nemotron3Config;
using pelnor::speech::Nemotron3StateUpdater;
using pelnor::speech::Nemotron3StreamingFrontend;
using pelnor::speech::Nemotron3StreamingState;
using pelnor::speech::SortformerConfig;
using pelnor::speech::SortformerStateUpdater;
using pelnor::speech::SortformerStreamingState;

// The turn changes every 40 frames and rotates over slots 0 to 2: frame 85 gives 85 / 40 = 2, so
// slot 2 gets a value between 0.7 and 0.9 and the others 0.05. A fourth slot therefore stays quiet
// throughout. The value depends on nothing but its arguments, so a frame asked for again in a
// later chunk gets the same probability.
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
    // Room for 14 rows of embeddings, which must cover the largest chunk taken below: one row of
    // left context, chunkLen and the right context. A preset with a longer chunk needs a larger
    // buffer, because first() does not check its count.
    std::vector<float> embeddings(static_cast<std::size_t>(14 * D), 0.25F);
    long frame = 0;
    for (auto _ : state) {
        // The first chunk has nothing before it and so no left context; later ones carry one row.
        // If chunkLen and the right context make 13 rows, the first call passes 13 and the others
        // 14.
        const int lc = frame == 0 ? 0 : 1;
        const int frames = lc + config.chunkLen + config.chunkRightContext;
        // The predictions need a row for each frame held in the speaker cache and the FIFO, ahead
        // of the chunk's own rows. Both lengths change as chunks are taken in, so they are read
        // again before each update.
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
        // Moves on by chunkLen alone, without the context rows, so the frames of the right context
        // come round again in the next chunk.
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
        // Six finalized frames and seven tentative ones for four slots, 24 and 28 values. The
        // frame number moves on by 6, so the tentative frames 6 to 11 of the first step return as
        // the finalized frames of the second with the same values.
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

// Amortised over the FIFO's fills: with "low", one chunk in about 24 pops 222 frames and
// compresses the cache.
void BM_Nemotron3StateUpdatePerChunk(benchmark::State& state) {
    const auto& config = Nemotron3Config::low();
    const Nemotron3StateUpdater updater(config, std::vector<float>(512, 0.1F));
    Nemotron3StreamingState streaming(config);
    const int n = config.numSpeakers;
    const int p = config.packedFrames();
    const int u = config.upsampleFactor;
    std::vector<float> embeddings(static_cast<std::size_t>(config.chunkEncFrames()) * 512, 0.25F);
    // Sized once and overwritten in full by each iteration, so filling the inputs allocates
    // nothing inside the loop.
    std::vector<float> preds(static_cast<std::size_t>(p) * n);
    std::vector<float> fine(static_cast<std::size_t>(p) * u * n);
    long frame = 0;
    for (auto _ : state) {
        for (int f = 0; f < p; ++f) {
            for (int s = 0; s < n; ++s) {
                const float value = activity(frame + f, s);
                preds[static_cast<std::size_t>(f * n + s)] = value;
                for (int k = 0; k < u; ++k) {
                    // Repeats a frame's probability over its u finer rows. With u = 2 and n = 4,
                    // frame 1, k = 1 and slot 2 land at (1 * 2 + 1) * 4 + 2 = 14.
                    fine[static_cast<std::size_t>((f * u + k) * n + s)] = value;
                }
            }
        }
        auto result = updater.update(streaming, embeddings, config.chunkEncFrames(), preds, fine, 0,
                                     config.chunkRightContext);
        benchmark::DoNotOptimize(result);
        frame += config.chunkLen;
    }
    state.SetLabel("one 0.72 s chunk");
}
BENCHMARK(BM_Nemotron3StateUpdatePerChunk);

void BM_Nemotron3FrontendPerChunk(benchmark::State& state) {
    const auto& config = Nemotron3Config::low();
    Nemotron3StreamingFrontend frontend(config, Nemotron3StreamingFrontend::makeMelExtractor());
    std::vector<float> audio(11520);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = 0.3F * std::sin(static_cast<float>(i) * 0.05F);
    }
    frontend.append(audio);
    // Brings the front end to 16,736 samples before timing starts: the 11,520 of the sine and
    // 5,216 zeros. Each iteration then takes a chunk first and adds another 11,520 samples for the
    // next one, so the append is part of the measured time.
    frontend.append(std::vector<float>(16736 - 11520, 0.0F));
    for (auto _ : state) {
        auto chunk = frontend.nextChunk(false);
        benchmark::DoNotOptimize(chunk);
        frontend.append(audio);
    }
    state.SetLabel("11,520 samples");
}
BENCHMARK(BM_Nemotron3FrontendPerChunk);

} // namespace
