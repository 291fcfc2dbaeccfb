/*
 * Runs the diarizer end to end on tiny ONNX models whose output follows a known formula, and
 * checks how model files are loaded, validated and downloaded. Expected values come from a front
 * end of the test's own: it cuts the audio into chunks, and the formula is applied to each chunk's
 * core frames. In a stream, appendAudio() is followed by processBufferedAudio() for complete
 * chunks and finishStream() for the rest; processComplete() takes a whole recording and an
 * optional speech mask. The loading tests share a fixture with a temporary folder, a fake hub and
 * a captured log.
 */
#include "../hub/CapturedLog.h"
#include "../hub/FakeHub.h"
#include "../hub/ScopedEnv.h"
#include "Noise.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestModels.h"
#include "diarization/Nemotron3Diarizer.h"
#include "diarization/Nemotron3Error.h"
#include "diarization/OnnxModelRunner.h"
#include "hub/common/CancellationError.h"
#include "hub/common/CurrentCancellation.h"
#include "hub/models/Repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace pelnor::speech {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr int n = 8;
constexpr int d = 512;

std::vector<float> noise(std::size_t count, float amplitude = 0.5F) {
    return pelnor::test::noise(count, 99, amplitude);
}

// Each call builds a new runner, so two diarizers in one test share no model state. The silence
// embedding is all zeros and no projection is given, as the single graph takes the chunk directly.
Nemotron3Models tinyModels(const char* name = "nemotron-tiny.onnx") {
    const auto& low = Nemotron3Config::low();
    return Nemotron3Models(low, std::make_shared<OnnxModelRunner>(pelnor::test::test_model(name)),
                           std::vector<float>(d, 0.0F), std::nullopt, 0);
}

// Joins the results in stream order into one flat array of n values per frame, so that runs cut at
// different places can be compared.
std::vector<float> joined(const std::vector<Nemotron3ChunkResult>& results) {
    std::vector<float> out;
    for (const auto& r : results) {
        EXPECT_EQ(r.numSpeakers, n);
        out.insert(out.end(), r.probabilities.begin(), r.probabilities.end());
    }
    return out;
}

float sigmoid(float x) {
    return 1.0F / (1.0F + std::exp(-x));
}

// What the generated models give for one chunk's valid frames
// (tools/models/gen_diarization.py): with x_j the first value of encoder frame j's embedding,
// sub-frame u of slot s is sigmoid(x_j + 12 - 3 s + 0.25 u).
template <class FirstValue>
void expectedFrames(const Nemotron3Config& config, const Nemotron3MelChunk& chunk,
                    FirstValue firstValue, std::vector<float>& out) {
    // Offsets are in mel frames, the counts here in encoder frames of 8. A full low chunk has
    // offsets 0 and 32, so lc = 0, rc = 4 and v = min(13 - 0 - 4, 13) = 9, which gives 9 * 8 = 72
    // output frames. The max with 0 covers a chunk that ends inside its left context.
    const int lc = (chunk.leftOffset + 4) / 8;
    const int rc = (chunk.rightOffset + 7) / 8;
    const int v =
        std::min(config.chunkEncFrames() - lc - rc, std::max((chunk.length + 7) / 8 - lc, 0));
    for (int j = lc; j < lc + v; ++j) {
        const float x = firstValue(chunk, j);
        for (int u = 0; u < 8; ++u) {
            for (int s = 0; s < n; ++s) {
                out.push_back(sigmoid(x + 12.0F - 3.0F * static_cast<float>(s) +
                                      0.25F * static_cast<float>(u)));
            }
        }
    }
}

// The single graph's embedding: the loudest band of the quietest of the frame's 8 log-mel
// frames.
float quietestLoudest(const Nemotron3MelChunk& chunk, int j) {
    float quietest = std::numeric_limits<float>::infinity();
    // Frames past the chunk's length are zeros and take part as well, so a partly filled encoder
    // frame follows the same rule as a full one.
    for (int f = 8 * j; f < 8 * j + 8; ++f) {
        float loudest = -std::numeric_limits<float>::infinity();
        for (int b = 0; b < 128; ++b) {
            loudest = std::max(loudest, chunk.features[static_cast<std::size_t>(f) * 128 + b]);
        }
        quietest = std::min(quietest, loudest);
    }
    return quietest;
}

// The model's answer for chunks cut by an independent front end, cut at the audio's end.
std::vector<float> expectedStream(const Nemotron3Config& config, const std::vector<float>& audio,
                                  float (*firstValue)(const Nemotron3MelChunk&, int)) {
    Nemotron3StreamingFrontend frontend(config, Nemotron3StreamingFrontend::makeMelExtractor());
    frontend.append(audio);
    std::vector<float> expected;
    // Chunks with full right context come first, then those that exist only because the audio has
    // ended. This is the order in which the diarizer gives them from processBufferedAudio() and
    // finishStream().
    while (auto chunk = frontend.nextChunk(false)) {
        expectedFrames(config, *chunk, firstValue, expected);
    }
    while (auto chunk = frontend.nextChunk(true)) {
        expectedFrames(config, *chunk, firstValue, expected);
    }
    const std::size_t melFrames = (audio.size() + 112) / 160 + 1;
    EXPECT_GE(expected.size(), melFrames * n);
    // Output comes in groups of 8 frames, but the audio's frame count need not be a multiple of 8:
    // 48777 samples make 306 frames, or 38 groups and 2 frames. What lies past the last real frame
    // is cut off.
    expected.resize(melFrames * n);
    return expected;
}

void expectNear(const std::vector<float>& actual, const std::vector<float>& expected,
                float tolerance) {
    // The size check must come first: it leaves this function on a mismatch, so the loop cannot
    // read past the end of the shorter array.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "value " << i;
    }
}

TEST(Nemotron3Onnx, StreamedOutputIsTheModelsArithmeticWhateverTheBufferSizes) {
    const auto audio = noise(3 * 16000 + 777);
    const auto& low = Nemotron3Config::low();
    const auto expected = expectedStream(low, audio, quietestLoudest);
    const std::size_t melFrames = (audio.size() + 112) / 160 + 1;

    Nemotron3Diarizer whole(low, tinyModels());
    whole.appendAudio(audio);
    const auto first = whole.processBufferedAudio();
    ASSERT_FALSE(first.empty());
    for (const auto& r : first) {
        // Before the end of the stream only complete chunks are processed, and each gives exactly
        // its 72 core frames.
        EXPECT_EQ(r.frameCount, 72);
    }
    auto wholeOut = joined(first);
    const auto rest = joined(whole.finishStream());
    wholeOut.insert(wholeOut.end(), rest.begin(), rest.end());
    EXPECT_EQ(whole.streamedFrameCount(), static_cast<std::int64_t>(melFrames));
    expectNear(wholeOut, expected, 1e-5F);
    // The rest of the stream is handed out once; a second finish has nothing to add.
    EXPECT_TRUE(whole.finishStream().empty());

    Nemotron3Diarizer buffered(low, tinyModels());
    std::vector<float> bufferedOut;
    std::size_t at = 0;
    // The sizes grow 1, 8, 29, 92 and so on up to 22961; the tenth step is cut to the 14356
    // samples left. Small pieces therefore fall well inside one FFT frame, and large ones span
    // several chunks.
    for (std::size_t size = 1; at < audio.size(); size = size * 3 + 5) {
        const auto take = std::min(size, audio.size() - at);
        buffered.appendAudio(std::span(audio).subspan(at, take));
        at += take;
        const auto out = joined(buffered.processBufferedAudio());
        bufferedOut.insert(bufferedOut.end(), out.begin(), out.end());
    }
    const auto tail = joined(buffered.finishStream());
    bufferedOut.insert(bufferedOut.end(), tail.begin(), tail.end());
    // Exact equality is meant here: the way the audio is split must not change a single bit, while
    // the comparison with the formula above allows for rounding.
    EXPECT_EQ(bufferedOut, wholeOut);

    // A reset stream gives what a new diarizer gives.
    whole.reset();
    whole.appendAudio(audio);
    auto again = joined(whole.processBufferedAudio());
    const auto againRest = joined(whole.finishStream());
    again.insert(again.end(), againRest.begin(), againRest.end());
    EXPECT_EQ(again, wholeOut);
}

TEST(Nemotron3Onnx, WholeRecordingMatchesTheStreamAndSkipsMaskedChunks) {
    const auto audio = noise(2 * 16000 + 123);
    const auto& low = Nemotron3Config::low();
    Nemotron3Diarizer diarizer(low, tinyModels());
    diarizer.appendAudio(audio);
    auto streamed = joined(diarizer.processBufferedAudio());
    const auto rest = joined(diarizer.finishStream());
    streamed.insert(streamed.end(), rest.begin(), rest.end());

    const auto complete = diarizer.processComplete(audio, std::nullopt);
    EXPECT_EQ(complete.frameCount, static_cast<int>(audio.size() + 112) / 160 + 1);
    expectNear(complete.probabilities, streamed, 1e-4F);
    // Chunks advance by 72 frames, rounded up: 32123 samples make 202 frames, and (202 + 71) / 72
    // = 3.
    const int chunks = (complete.frameCount + 71) / 72;
    EXPECT_EQ(diarizer.lastProfile().chunkCount, chunks);
    EXPECT_EQ(diarizer.lastProfile().skippedChunks, 0);
    // The whole-recording pass leaves an open, empty stream.
    EXPECT_EQ(diarizer.streamedFrameCount(), 0);
    // The frame count starts again at 0, but the state still holds the FIFO frames that the pass
    // left behind.
    EXPECT_GT(diarizer.state().fifoLength, 0);

    // A mask without speech skips every chunk, yet the result keeps its full length, filled with
    // zeros. The profile describes the latest pass only, so chunkCount is 0 again.
    const auto silent =
        diarizer.processComplete(audio, std::vector<bool>(complete.frameCount, false));
    EXPECT_EQ(silent.frameCount, complete.frameCount);
    EXPECT_EQ(silent.probabilities, std::vector<float>(complete.probabilities.size(), 0.0F));
    EXPECT_EQ(diarizer.lastProfile().chunkCount, 0);
    EXPECT_EQ(diarizer.lastProfile().skippedChunks, chunks);

    // Speech in the second chunk's core only: that chunk alone runs.
    std::vector<bool> mask(complete.frameCount, false);
    // Frame 72 also lies in the first chunk's right context, frames 72 to 103. That chunk is still
    // skipped, because only the core decides.
    mask[72] = true;
    const auto second = diarizer.processComplete(audio, mask);
    EXPECT_EQ(diarizer.lastProfile().chunkCount, 1);
    EXPECT_EQ(
        std::vector<float>(second.probabilities.begin(), second.probabilities.begin() + 72 * n),
        std::vector<float>(72 * n, 0.0F));
    EXPECT_GT(second.probabilities[72 * n], 0.0F);

    // Empty audio is a case of its own: the frame formula would give (0 + 112) / 160 + 1 = 1, but
    // the result has no frames.
    const auto empty = diarizer.processComplete({}, std::nullopt);
    EXPECT_EQ(empty.frameCount, 0);
    EXPECT_TRUE(empty.probabilities.empty());
    EXPECT_EQ(diarizer.lastProfile().chunkCount, 0);
}

TEST(Nemotron3Onnx, SilenceNaNAndClippedAudioGiveSaneProbabilities) {
    const auto& low = Nemotron3Config::low();
    // A new diarizer for each input keeps the speaker state of one case out of the next.
    auto run = [&](const std::vector<float>& audio) {
        Nemotron3Diarizer diarizer(low, tinyModels());
        diarizer.appendAudio(audio);
        return joined(diarizer.processBufferedAudio());
    };
    const auto silence = run(std::vector<float>(40000, 0.0F));
    // While the stream is open, 40000 samples make 249 frames. The third chunk needs 2 * 72 + 104
    // = 248 of them, so three chunks are ready and a fourth is not.
    ASSERT_EQ(silence.size(), 3U * 72 * n);
    EXPECT_TRUE(Nemotron3Diarizer::segments(silence, 216, n, 0.5F, 0.01F, 0.0F).empty());

    auto broken = noise(40000);
    for (std::size_t i = 0; i < broken.size(); i += 3) {
        broken[i] = std::numeric_limits<float>::quiet_NaN();
    }
    // Index 5 is no multiple of 3, so the infinity does not land on one of the NaN values.
    broken[5] = std::numeric_limits<float>::infinity();
    auto zeroed = broken;
    for (float& x : zeroed) {
        x = std::isfinite(x) ? x : 0.0F;
    }
    // A sample that is not finite must act exactly like a zero, and must leave the samples around
    // it as they are.
    EXPECT_EQ(run(broken), run(zeroed));

    auto clipped = noise(40000, 50.0F);
    for (float p : run(clipped)) {
        // A NaN fails both comparisons, so this also rules out NaN results.
        ASSERT_TRUE(p >= 0.0F && p <= 1.0F) << p;
    }
}

TEST(Nemotron3Onnx, AModelWithShortOutputsIsAClearErrorAndTheStreamKeepsTime) {
    test::CapturedLog log;
    const auto& low = Nemotron3Config::low();
    Nemotron3Diarizer diarizer(low, tinyModels("nemotron-tiny-short.onnx"));
    // This is exactly enough audio for two low chunks, the second ending on the last sample.
    diarizer.appendAudio(noise(16736 + 11520));
    try {
        (void)diarizer.processBufferedAudio();
        FAIL() << "no error";
    } catch (const Nemotron3Error& error) {
        EXPECT_EQ(error.kind(), Nemotron3Error::Kind::inferenceFailed);
    }
    // The first call used up its chunk although it failed, so this call fails on the second chunk
    // and not on the first one again.
    EXPECT_THROW((void)diarizer.processBufferedAudio(), Nemotron3Error);
    // The runtime refused the full-size buffers once; later chunks go without them.
    const auto warnings = log.messages(AppLoggerLevel::warning);
    ASSERT_EQ(warnings.size(), 1U);
    EXPECT_THAT(warnings[0], HasSubstr("Output backings rejected ("));
    // No chunk is left to run, so this call does not throw. The two failed chunks still come out
    // as results and count 2 * 72 = 144 frames, which keeps later output at its right time.
    const auto results = diarizer.processBufferedAudio();
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(diarizer.streamedFrameCount(), 144);
}

TEST(Nemotron3Onnx, ACancelledWholeRecordingStops) {
    Nemotron3Diarizer diarizer(Nemotron3Config::low(), tinyModels());
    auto cancellation = std::make_shared<CancellationToken>();
    cancellation->cancel();
    // The token is cancelled before the pass starts, and the scope has to stay alive during the
    // call, since processComplete() takes no token of its own.
    CancellationScope scope(cancellation);
    EXPECT_THROW((void)diarizer.processComplete(noise(32000), std::nullopt), CancellationError);
}

// Gives each test its own folder, hub and log. The constructor body runs after all members exist,
// so hub.url() can be used there; members are destroyed in reverse order, so env goes last, after
// the hub.
class Nemotron3Loading : public testing::Test {
protected:
    // The download keeps its standard stall window on the real clock; the fake hub answers
    // at once.
    Nemotron3Loading() { env.clearHubVariables().set("REGISTRY_URL", hub.url()); }

    static std::string modelBytes() {
        return pelnor::test::readFile(pelnor::test::test_model("nemotron-tiny.onnx"));
    }
    static std::string silenceBytes(std::size_t count) { return std::string(count, '\0'); }

    // The folder is only named here. It exists once a test writes into it or a download fills it.
    fs::path repository() const { return Nemotron3Models::repositoryFolder(dir.path()); }

    const std::string repo = Repo::nemotron3Diarization.remotePath();
    const std::string revision = Repo::nemotron3Diarization.revision();
    test::ScopedEnv env;
    test::FakeHub hub;
    pelnor::test::TempDir dir;
    test::CapturedLog log;
};

TEST_F(Nemotron3Loading, SideFilesAreCheckedWhenLoadingFromAFolder) {
    const auto& low = Nemotron3Config::low();
    const std::string folder = dir.path().string();
    // Turns a load into one string, the error's message or "loaded", so the steps below read as a
    // list. The files are added one at a time, which also fixes the order of the checks: the model
    // first, then the silence embedding.
    auto message = [&](const Nemotron3Config& config) -> std::string {
        try {
            (void)Nemotron3Models::load(config, dir.path());
        } catch (const Nemotron3Error& error) {
            EXPECT_EQ(error.kind(), Nemotron3Error::Kind::modelLoadFailed);
            return error.message();
        }
        return "loaded";
    };
    EXPECT_EQ(message(low), "Nemotron3Diarizer_low.onnx not found at " + folder);
    dir.write("Nemotron3Diarizer_low.onnx", modelBytes());
    EXPECT_EQ(message(low), "Missing learnable_sil_emb.bin in " + folder);
    const std::vector<std::pair<std::size_t, std::string>> sizes = {
        {2052, "learnable_sil_emb.bin has 513 floats, expected 512"},
        {2044, "learnable_sil_emb.bin has 511 floats, expected 512"},
        {2050, "loaded"}, // the count is the byte count / 4, rounded down
        {2048, "loaded"},
    };
    for (const auto& [bytes, expected] : sizes) {
        dir.write("learnable_sil_emb.bin", silenceBytes(bytes));
        EXPECT_EQ(message(low), expected) << bytes;
    }
    EXPECT_TRUE(log.has(AppLoggerLevel::info, "Loaded Nemotron 3 diarization model in "));

    const auto split = *Nemotron3Config::preset("fast32-split");
    dir.write(split.modelFileName, modelBytes());
    // A projection of 1024 * 512 floats takes 2097152 bytes, so this file is one byte short. The
    // valid silence file from the last loop step is still in the folder, and the split load needs
    // it.
    dir.write("pre_encode_proj_t.bin", std::string(2097151, '\0'));
    EXPECT_EQ(message(split),
              "Split-graph mode requires pre_encode_proj_t.bin ([1024,512] fp32) in " + folder);
    dir.write("pre_encode_proj_t.bin", std::string(2097152, '\0'));
    const auto models = Nemotron3Models::load(split, dir.path());
    EXPECT_TRUE(models.isSplitGraph());
    EXPECT_EQ(models.preEncodeProjection()->size(), 1024U * 512U);
}

TEST_F(Nemotron3Loading, ASplitGraphModelStreamsThroughItsProjection) {
    const auto split = *Nemotron3Config::preset("fast32-split");
    dir.write(split.modelFileName,
              pelnor::test::readFile(pelnor::test::test_model("nemotron-tiny-split.onnx")));
    dir.write("learnable_sil_emb.bin", silenceBytes(2048));
    // Embedding value i of a frame is its row's value 2 i, so its first value is band 0 of
    // the frame's first log-mel frame.
    std::vector<float> projection(1024 * 512, 0.0F);
    for (int i = 0; i < 512; ++i) {
        // Row 2 i, column i of the matrix stored by rows. Each output copies one input value, so
        // the expected result needs no sums.
        projection[static_cast<std::size_t>(2 * i) * 512 + i] = 1.0F;
    }
    dir.write("pre_encode_proj_t.bin", std::string(reinterpret_cast<const char*>(projection.data()),
                                                   projection.size() * sizeof(float)));

    Nemotron3Diarizer diarizer(split, Nemotron3Models::load(split, dir.path()));
    const auto audio = noise(5 * 16000 + 99);
    diarizer.appendAudio(audio);
    auto out = joined(diarizer.processBufferedAudio());
    ASSERT_FALSE(out.empty());
    const auto rest = joined(diarizer.finishStream());
    out.insert(out.end(), rest.begin(), rest.end());
    // Frame j's row starts 8 * 128 = 1024 values after the one before it. The lambda captures
    // nothing, which is what lets it convert to the function pointer expectedStream() takes.
    const auto firstBand = [](const Nemotron3MelChunk& chunk, int j) {
        return chunk.features[static_cast<std::size_t>(j) * 1024];
    };
    expectNear(out, expectedStream(split, audio, firstBand), 1e-5F);
    EXPECT_GT(diarizer.state().fifoLength, 0);
}

TEST_F(Nemotron3Loading, OnlyTheCurrentReleaseMarkerKeepsAFolder) {
    struct Case {
        std::optional<std::string> marker;
        bool kept;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"ga-2026-09-23 \n\n", true, ""},
        {std::nullopt, false,
         "Cached Nemotron 3 models are from an earlier release; replacing with ga-2026-09-23."},
        {"ga-2025-11-02\n", false,
         "Cached Nemotron 3 models are from ga-2025-11-02; replacing with ga-2026-09-23."},
    };
    for (const auto& c : cases) {
        dir.write("nemotron-3-diarization/learnable_sil_emb.bin", "x");
        if (c.marker) {
            dir.write("nemotron-3-diarization/.sonvera-nemotron3-weights", *c.marker);
        }
        Nemotron3Models::verifyWeightsRelease(repository());
        EXPECT_EQ(fs::exists(repository()), c.kept) << c.message;
        if (!c.kept) {
            EXPECT_TRUE(log.has(AppLoggerLevel::info, c.message)) << c.message;
        }
        // Clears the folder between cases. Without this, the marker of the first case would still
        // be there for the second, which needs a folder without one.
        fs::remove_all(repository());
    }
    // A missing folder is no error.
    EXPECT_NO_THROW(Nemotron3Models::verifyWeightsRelease(repository()));
}

TEST_F(Nemotron3Loading, TheHubFetchesWhatIsMissingAndMarksTheRelease) {
    const auto& low = Nemotron3Config::low();
    hub.addFile(repo, revision, "monolithic/v2/Nemotron3Diarizer_low.onnx", modelBytes());
    // This file and the projection are on the hub only to show that they are not fetched: the low
    // preset takes its own model and the silence embedding.
    hub.addFile(repo, revision, "monolithic/v2/Nemotron3Diarizer_fast.onnx", "other variant");
    hub.addFile(repo, revision, "learnable_sil_emb.bin", silenceBytes(2048));
    hub.addFile(repo, revision, "pre_encode_proj_t.bin", "not for the single graph");

    int progressCalls = 0;
    // The callback refers to a local counter, so get() waits here for the load to end before the
    // counter is read.
    auto loaded = Nemotron3Models::loadFromHub(low, dir.path(), ModelPlacement::accelerator,
                                               [&](const DownloadProgress&) { ++progressCalls; })
                      .get();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().description();
    EXPECT_EQ(loaded->silenceEmbedding().size(), 512U);
    EXPECT_GT(progressCalls, 0);
    EXPECT_EQ(pelnor::test::readFile(repository() / ".sonvera-nemotron3-weights"),
              "ga-2026-09-23\n");
    EXPECT_TRUE(fs::exists(repository() / "monolithic/v2/Nemotron3Diarizer_low.onnx"));
    EXPECT_FALSE(fs::exists(repository() / "monolithic/v2/Nemotron3Diarizer_fast.onnx"));
    EXPECT_FALSE(fs::exists(repository() / "pre_encode_proj_t.bin"));
    EXPECT_TRUE(
        log.has(AppLoggerLevel::info,
                "Downloading monolithic/v2/Nemotron3Diarizer_low.onnx from " + repo + "..."));

    // The model present and marked, the silence embedding gone: only that file is fetched.
    fs::remove(repository() / "learnable_sil_emb.bin");
    // Forgets the requests of the first load, so the checks below count only the second one. The
    // marker is still in place, which keeps the folder and its model from being replaced.
    hub.clearRequests();
    progressCalls = 0;
    loaded = Nemotron3Models::loadFromHub(low, dir.path(), ModelPlacement::accelerator,
                                          [&](const DownloadProgress&) { ++progressCalls; })
                 .get();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().description();
    // Fetching the small side file alone reports no progress; the calls in the first load came
    // with the model's download.
    EXPECT_EQ(progressCalls, 0);
    const auto model =
        "/" + repo + "/resolve/" + revision + "/monolithic/v2/Nemotron3Diarizer_low.onnx";
    EXPECT_TRUE(hub.requestsTo(model).empty());
    EXPECT_EQ(hub.requestsTo("/" + repo + "/resolve/" + revision + "/learnable_sil_emb.bin").size(),
              1U);
    EXPECT_TRUE(fs::exists(repository() / ".sonvera-nemotron3-weights"));
}

} // namespace
} // namespace pelnor::speech
