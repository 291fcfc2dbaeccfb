/*
 * Feeds a synthetic 22 s recording, ten rounds of a loud and a faint 440 Hz tone, through one
 * segmenter: each chunk goes to `frames`, and each frame that comes back goes to `analyse` before
 * the next chunk is cut. The segmenter and the read position carry over between iterations.
 */
#include "asr/AsrSegmenter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

// What cutting live audio into utterances costs per second of audio: speech bursts of 1.5 s
// between 0.7 s of quiet, pushed in 1024-sample chunks as a capture callback would.
static void BM_SegmentOneSecond(benchmark::State& state) {
    pelnor::LocalAsrConfig config;
    config.maxSegmentSecs = 20.0f;
    config.silenceMs = 500;
    config.minSpeechMs = 250;
    config.minRms = 0.01f;
    std::vector<float> audio(16000 * 22);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        bool burst = (i % 35200) < 24000;
        // The tone's RMS is about 0.21 in a burst and 0.0007 between bursts, on either side of
        // minRms.
        audio[i] = static_cast<float>((burst ? 0.3 : 0.001) *
                                      std::sin(2.0 * std::numbers::pi * 440.0 * i / 16000.0));
    }
    pelnor::AsrSegmenter segmenter(config);
    std::size_t at = 0;
    std::size_t utterances = 0;
    for (auto _ : state) {
        for (std::size_t pushed = 0; pushed < 16000; pushed += 1024) {
            std::vector<float> chunk(audio.begin() + static_cast<std::ptrdiff_t>(at),
                                     audio.begin() + static_cast<std::ptrdiff_t>(at + 1024));
            // Wrapping 1024 samples short of the end keeps the next chunk inside `audio`: 350,208
            // is followed by 256, not 351,232.
            at = (at + 1024) % (audio.size() - 1024);
            for (auto& frame : segmenter.frames(std::move(chunk))) {
                utterances += segmenter.analyse(std::move(frame)).finished ? 1 : 0;
            }
        }
    }
    benchmark::DoNotOptimize(utterances);
    state.SetItemsProcessed(state.iterations() * 16000);
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SegmentOneSecond);
