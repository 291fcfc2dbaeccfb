// One committed line's speaker decision on the main thread, once its voice was embedded: the
// splitter's decision with the voice, the caption model, the lookup of the voice among 1,000
// remembered voices that moves the line to the named speaker it belongs to, and the follow
// rule. The controller is built whole in a temporary home, as in its tests. The goal is under
// 1 ms per line. The embedding itself runs off the main thread and is measured apart, on the
// installed voiceprint model when there is one, else on the tiny generated test model.
#include "recognition/ModelStore.h"
#include "session/Engine.h"
#include "settings/Settings.h"
#include "speakers/voices/VoiceEmbedder.h"

#include "TempHome.h"
#include "TestModels.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

namespace {

constexpr int kVoices = 1000;
constexpr std::size_t kDimensions = 256;

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "bench_speaker_decision";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

std::vector<float> unit(std::mt19937& random) {
    std::normal_distribution<float> normal;
    std::vector<float> v(kDimensions);
    float squares = 0;
    for (float& x : v) {
        x = normal(random);
        squares += x * x;
    }
    for (float& x : v) {
        x /= std::sqrt(squares);
    }
    return v;
}

void BM_LineDecisionWithVoiceLookupOver1000Voices(benchmark::State& state) {
    app();
    corvela::test::TempHome home;
    corvela::Engine engine(home.services());
    engine.services().settings->setValue(QStringLiteral("voiceprints"), true);
    corvela::SpeakerControl& speakers = engine.speakers();
    corvela::VoiceControl& voices = engine.voices();

    std::mt19937 random(7);
    std::vector<corvela::Voiceprint> prints;
    for (int i = 0; i < kVoices; ++i) {
        prints.push_back({.name = QStringLiteral("Voice %1").arg(i),
                          .vector = unit(random),
                          .seconds = 10,
                          .created = home.clock->wall() + std::chrono::seconds(i),
                          .device = QStringLiteral("Linux")});
    }
    const std::vector<float> known = prints[500].vector;
    voices.updateVoiceprintLibrary(
        QStringLiteral("bench library"),
        [&](corvela::VoiceprintStore& store) { (void)store.add(prints); });
    engine.session().setEventActive(true);

    // Speaker 1 speaks; speaker 2 carries the name of one remembered voice.
    auto commit = [&](int slot) {
        return engine.captions().commitLine(QStringLiteral("we go over the plan for the launch"),
                                            slot, std::nullopt, 0, true, std::nullopt);
    };
    speakers.renameSpeaker(2, QStringLiteral("Voice 500"));
    commit(2);
    std::int64_t at = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const int line = commit(1);
        // The line's voice: that remembered voice, slightly off.
        std::vector<float> voice = known;
        voice[static_cast<std::size_t>(line) % kDimensions] += 0.05F;
        const corvela::SampleRange range{at, at + 16'000 * 4};
        at += 16'000 * 5;
        state.ResumeTiming();
        speakers.applyLineVoice(line, 1, corvela::SpeakerSplitter::Channel::microphone, 4.0, range,
                                voice);
        int moved = engine.captions().captions().speakers.at(line);
        benchmark::DoNotOptimize(moved);
    }
    if (engine.captions().captions().speakers.rbegin()->second != 2) {
        state.SkipWithError("the line was not moved to the voice's named speaker");
    }
}
BENCHMARK(BM_LineDecisionWithVoiceLookupOver1000Voices)->Unit(benchmark::kMicrosecond);

// The off-thread part: one 4 s line's embedding.
void BM_LineEmbedding(benchmark::State& state) {
    const std::filesystem::path installed =
        std::filesystem::path(corvela::ModelStore::voiceModelFolder().toStdString()) /
        "wespeaker_v2.onnx";
    const std::filesystem::path model = std::filesystem::exists(installed)
                                            ? installed
                                            : pelnor::test::test_model("wespeaker-tiny.onnx");
    state.SetLabel(model.filename().string());
    corvela::VoiceEmbedder embedder(model);
    std::vector<float> samples(16'000 * 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3F * std::sin(static_cast<float>(i) * 0.05F);
    }
    for (auto _ : state) {
        auto vector = embedder.embed(samples, 1.0);
        benchmark::DoNotOptimize(vector);
    }
}
BENCHMARK(BM_LineEmbedding)->Unit(benchmark::kMillisecond);

} // namespace
