/*
 * Runs the diarizer end to end on a tiny ONNX model: on samples, on a WAV file, with a
 * cancellation in mid-run, and with models loaded from a local path or a fake hub. The
 * whole-recording tests share helpers that supply the audio, a ready diarizer and a plain list of
 * segment extents to compare. Diarizers are built inside each test, so no streaming state passes
 * from one test to the next. The loading tests compare log and error texts word for word, so a
 * changed message breaks them.
 */
#include "../hub/CapturedLog.h"
#include "../hub/FakeHub.h"
#include "../hub/ScopedEnv.h"
#include "../hub/WavFiles.h"
#include "Noise.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestModels.h"
#include "diarization/OnnxModelRunner.h"
#include "diarization/SortformerDiarizer.h"
#include "diarization/SortformerError.h"
#include "hub/audio/AudioFileReader.h"
#include "hub/common/CancellationError.h"
#include "hub/common/CurrentCancellation.h"
#include "hub/models/ModelNames.h"
#include "hub/models/Repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;

// One second of silence, two of noise, one of silence, as 16-bit samples.
std::vector<std::int16_t> speechInTheMiddle() {
    std::vector<std::int16_t> audio(64000, 0);
    // The noise fills samples 16000 to 47999. Scaling by 32767 keeps an input of 1.0 inside the
    // 16-bit range, which 32768 would exceed.
    std::ranges::transform(pelnor::test::noise(32000, 7, 0.3F), audio.begin() + 16000,
                           [](float v) { return static_cast<std::int16_t>(v * 32767.0F); });
    return audio;
}

std::unique_ptr<SortformerDiarizer> tinyDiarizer() {
    auto diarizer = std::make_unique<SortformerDiarizer>(
        SortformerConfig::standard(), DiarizerTimelineConfig::sortformerDefault());
    diarizer->initialize(SortformerModels(
        SortformerConfig::standard(),
        std::make_shared<OnnxModelRunner>(pelnor::test::test_model("sortformer-tiny.onnx")), 0));
    return diarizer;
}

// Flattens the finalized segments of all speakers. The speaker index is dropped and tentative
// segments are left out, so two timelines that differ only in those compare equal.
std::vector<std::pair<std::int64_t, std::int64_t>> segmentsOf(const DiarizerTimeline& timeline) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const auto& [index, speaker] : timeline.speakers()) {
        for (const auto& segment : speaker->finalizedSegments()) {
            out.emplace_back(segment.startFrame, segment.endFrame);
        }
    }
    return out;
}

TEST(SortformerWholeRecording, AnAudioFileGivesTheTimelineOfItsSamples) {
    pelnor::test::TempDir dir;
    const auto pcm = speechInTheMiddle();
    const auto file = dir.write("meeting.wav", test::wavImage(pcm, 1, 16000));
    std::vector<float> samples;
    for (auto v : pcm) {
        samples.push_back(static_cast<float>(v) / 32768.0F);
    }

    // The file and the samples go to separate diarizers, so the second result can't lean on state
    // from the first.
    const auto fromSamples = tinyDiarizer();
    const auto expected =
        segmentsOf(*fromSamples->processComplete(samples, std::nullopt, std::nullopt, true, {}));
    // The single burst of noise must give one segment. Without this check two empty lists would
    // match below and the comparison would prove nothing.
    ASSERT_EQ(expected.size(), 1U);

    const auto fromFile = tinyDiarizer();
    std::int64_t lastCovered = 0;
    const auto timeline = fromFile->processComplete(
        file, std::nullopt, true, [&](std::int64_t covered, std::int64_t total, int) {
            EXPECT_EQ(total, 64000);
            lastCovered = covered;
        });
    EXPECT_EQ(segmentsOf(*timeline), expected);
    // The last progress report has to reach the total, which shows that the silent tail was
    // covered too.
    EXPECT_EQ(lastCovered, 64000);

    // Opening the file must fail before the old timeline is cleared, otherwise the comparison
    // below would find no segments.
    EXPECT_THROW((void)fromFile->processComplete(dir / "missing.wav", std::nullopt, true, {}),
                 AudioFileReader::Error);
    // The failed read changed nothing.
    EXPECT_EQ(segmentsOf(*fromFile->timeline()), expected);
}

TEST(SortformerWholeRecording, ACancelledRunStopsBeforeTheNextChunk) {
    const auto diarizer = tinyDiarizer();
    std::vector<float> samples;
    for (auto v : speechInTheMiddle()) {
        samples.push_back(static_cast<float>(v) / 32768.0F);
    }
    (void)diarizer->processComplete(samples, std::nullopt, std::nullopt, true, {});
    auto cancellation = std::make_shared<CancellationToken>();
    // processComplete has no token parameter; the scope makes this token the current one, which is
    // how the run comes to see it.
    CancellationScope scope(cancellation);
    int chunks = 0;
    // The earlier run left segments behind, so an empty timeline afterwards can only come from
    // this run's reset. The callback cancels during its second report, and the run must notice
    // before it reports a third chunk.
    EXPECT_THROW((void)diarizer->processComplete(samples, std::nullopt, false, true,
                                                 [&](std::int64_t, std::int64_t, int) {
                                                     if (++chunks == 2) {
                                                         cancellation->cancel();
                                                     }
                                                 }),
                 CancellationError);
    EXPECT_EQ(chunks, 2);
    // The timeline is as the reset left it.
    EXPECT_TRUE(segmentsOf(*diarizer->timeline()).empty());
}

TEST(SortformerModels, ALocalFileLoadsWhereItIsAskedToRun) {
    // The capture has to exist before initialize is called, or the first messages would be missed.
    test::CapturedLog log;
    SortformerDiarizer diarizer(SortformerConfig::standard(),
                                DiarizerTimelineConfig::sortformerDefault());
    diarizer.initialize(pelnor::test::test_model("sortformer-tiny.onnx"),
                        ModelPlacement::processor);
    EXPECT_TRUE(diarizer.isAvailable());
    std::vector<std::string> steps;
    // Each message is cut at its first digit from index 12 on, so "Models loaded in 1.5" becomes
    // "Models loaded in ". Without such a digit the search gives npos and the whole message is
    // kept.
    for (const auto& message : log.messages(AppLoggerLevel::info)) {
        // The timings vary; the text before them does not.
        steps.push_back(message.substr(0, message.find_first_of("0123456789", 12)));
    }
    EXPECT_THAT(steps,
                testing::ElementsAre(
                    "Initializing Sortformer diarizer (combined pipeline mode)",
                    "Loading Sortformer models from local paths (combined pipeline mode)",
                    "Compiling main model...", "Loaded main Sortformer model (placement=processor)",
                    "Models loaded in ", "Sortformer initialized with pre-loaded models",
                    "Sortformer initialized in "));
    EXPECT_TRUE(log.messages(AppLoggerLevel::warning).empty());
}

TEST(SortformerModels, TheHubFetchesTheVariantAndItRuns) {
    test::ScopedEnv env;
    test::FakeHub hub;
    pelnor::test::TempDir dir;
    // Hub settings of the machine are cleared first, so that only the fake server's address is in
    // force.
    env.clearHubVariables().set("REGISTRY_URL", hub.url());
    const std::string repo = Repo::sortformer.remotePath();
    const std::string revision = Repo::sortformer.revision();
    const auto model = pelnor::test::readFile(pelnor::test::test_model("sortformer-tiny.onnx"));
    // The same tiny model is served under each required name, so whichever variant is picked gets
    // a file that can run.
    for (const auto& name : ModelNames::Sortformer::requiredModels()) {
        hub.addFile(repo, revision, name, model);
    }

    // A config without a variant names no model to fetch. The refusal arrives as an error in the
    // result, not as an exception, and before a single request is sent.
    auto none = SortformerConfig::standard();
    none.modelVariant.reset();
    const auto refused = SortformerModels::loadFromHub(none, dir.path()).get();
    ASSERT_FALSE(refused.has_value());
    const auto* error = refused.error().as<SortformerError>();
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Failed to load Sortformer model: Unsupported Sortformer "
                                "configuration");
    EXPECT_TRUE(hub.requests().empty());

    auto loaded = SortformerModels::loadFromHub(SortformerConfig::standard(), dir.path(),
                                                ModelPlacement::processor)
                      .get();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().description();
    EXPECT_TRUE(fs::exists(dir / "sortformer" / "v3/fp16/Sortformer_v2.1.onnx"));
    // The inputs are 104 mel frames of 128 values and 5 speaker cache frames of 512 values, with
    // an empty FIFO of length 0.
    const auto output = loaded->runMainModel(std::vector<float>(104 * 128, -2.0F), 104,
                                             std::vector<float>(5 * 512, 1.0F), 5, {}, 0);
    EXPECT_EQ(output.chunkLength, 13);
    // There are 5 rows for the cache and 14 for the chunk, with 4 speakers each, although the
    // reported chunk length is 13. Code that reads the chunk must go by chunkLength and not by the
    // size of the matrix.
    EXPECT_EQ(output.predictions.size(), (5U + 14U) * 4U);
    // The expected value is the sigmoid of 9, about 0.99988; the tolerance absorbs float rounding.
    EXPECT_NEAR(output.predictions[0], 1.0F / (1.0F + std::exp(-9.0F)), 1e-6F);
    EXPECT_TRUE(loaded->embeddedConfig());
}

} // namespace
} // namespace pelnor::speech
