/*
 * Runs a tiny Nemotron model file through the timeline backend and through the live diarizer on
 * top of it. Every test builds its own temporary model folder, and a synthetic tone stands in for
 * speech, so the checks cover chunk sizes, value ranges, frame borders and load errors, not who is
 * recognized. The backend hands out scores only when a whole chunk of audio has arrived; the
 * diarizer turns them into speaker segments counted in samples.
 */
#include "SpeakerRig.h"
#include "TestModels.h"
#include "diarization/Nemotron3Error.h"
#include "speakers/diarizer/NemotronTimeline.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace corvela::diarizer_test {
namespace {

namespace fs = std::filesystem;
using Model = SpeakerDiarizer::Model;
using pelnor::speech::ModelPlacement;

// A Nemotron 3 model folder with the tiny model and a silence embedding of `silenceBytes`.
fs::path modelFolder(const QTemporaryDir& dir, std::size_t silenceBytes, bool withModel = true) {
    // The folder is removed together with `dir`, so the caller must keep `dir` alive while the
    // path is in use.
    const fs::path folder = dir.path().toStdString();
    if (withModel) {
        pelnor::test::install_test_model("nemotron-tiny.onnx", NemotronTimeline::modelPath(folder));
    }
    // Only the length of this file matters to the tests; its content is all zeros.
    std::ofstream(NemotronTimeline::silenceEmbeddingPath(folder), std::ios::binary)
        << std::string(silenceBytes, '\0');
    return folder;
}

// The samples depend on the index alone, so two runs over the same span can be compared exactly.
std::vector<float> tone(std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = 0.4F * std::sin(static_cast<float>(i) * 0.05F);
    }
    return out;
}

TEST(NemotronTimeline, StepsGiveWholeChunksOfTenMillisecondFrames) {
    QTemporaryDir dir;
    const auto backend = SpeakerDiarizer::makeBackend(Model::nemotron(modelFolder(dir, 2048)),
                                                      ModelPlacement::accelerator);
    EXPECT_EQ(backend->slotCount(), 8);
    EXPECT_EQ(backend->samplesPerFrame(), 160);
    EXPECT_DOUBLE_EQ(backend->trailSeconds(), 1.04);

    // The first chunk needs 16736 samples and each later one 11520, which is 72 frames of 160
    // samples.
    const auto audio = tone(16736 + 11520);
    // One sample short of the first chunk gives nothing; the single sample pushed next completes
    // it.
    EXPECT_TRUE(backend->process(std::span(audio).first(16735)).empty());
    const auto first = backend->process(std::span(audio).subspan(16735, 1));
    ASSERT_EQ(first.size(), 72U * 8);
    for (float value : first) {
        EXPECT_TRUE(value >= 0.0F && value <= 1.0F);
    }
    EXPECT_EQ(backend->process(std::span(audio).subspan(16736)).size(), 72U * 8);
    // After a reset the backend must want the long first chunk again and repeat its scores
    // exactly, which fails if any state survives.
    backend->reset();
    EXPECT_EQ(backend->process(std::span(audio).first(16736)), first);
}

TEST(NemotronTimeline, LoadFailures) {
    {
        QTemporaryDir dir;
        // The error is caught by hand because its kind and its text are checked, not just its
        // type.
        try {
            (void)NemotronTimeline(modelFolder(dir, 2044), ModelPlacement::processor);
            FAIL() << "a short silence embedding was taken";
        } catch (const pelnor::speech::Nemotron3Error& error) {
            EXPECT_EQ(error.kind(), pelnor::speech::Nemotron3Error::Kind::modelLoadFailed);
            EXPECT_STREQ(error.what(), "Failed to load Nemotron 3 diarization model: "
                                       "learnable_sil_emb.bin has 2044 bytes");
        }
    }
    {
        // The model is loaded first: a folder without it fails on the model.
        QTemporaryDir dir;
        // The embedding is four bytes short here too, so an error that does not mention it proves
        // that the model was tried first.
        try {
            (void)NemotronTimeline(modelFolder(dir, 2044, false), ModelPlacement::processor);
            FAIL() << "no model file";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()).find("learnable_sil_emb"), std::string::npos);
        }
    }
    {
        QTemporaryDir dir;
        const auto folder = modelFolder(dir, 2048);
        fs::remove(NemotronTimeline::silenceEmbeddingPath(folder));
        EXPECT_THROW((void)NemotronTimeline(folder, ModelPlacement::processor), std::runtime_error);
    }
}

TEST(NemotronTimeline, TheLiveDiarizerAnswersInTenMillisecondFrames) {
    QTemporaryDir dir;
    auto backend = SpeakerDiarizer::makeBackend(Model::nemotron(modelFolder(dir, 2048)),
                                                ModelPlacement::processor);
    auto queue = std::make_shared<ManualScheduler>();
    CapturedLog log;
    auto diarizer = SpeakerDiarizer::create(
        backend, Model::nemotron(dir.path().toStdString()),
        {.clock = std::make_shared<SteppingClock>(), .queue = queue, .log = log.sink()});
    EXPECT_DOUBLE_EQ(diarizer->frameSeconds(), 0.01);
    const auto audio = tone(16736 + 11520);
    // The audio arrives in pieces of 1600 samples, unrelated to the chunk size. The 28256 samples
    // make 17 full pieces and one of 1056, which the minimum keeps within the buffer.
    for (std::size_t at = 0; at < audio.size(); at += 1600) {
        diarizer->push(
            std::span(audio).subspan(at, std::min<std::size_t>(1600, audio.size() - at)));
        // The queued work is run by hand after each push, which keeps the order of pushing and
        // inference fixed.
        queue->runAll();
    }
    const auto segments = diarizer->lineSpeakers(1000, 11520);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().start, 1000);
    EXPECT_EQ(segments.back().end, 11520);
    // The segments must cover the asked range without gaps or overlaps. Inner borders lie on the
    // 160-sample frame grid; the first start is exempt because it is cut to the asked 1000, which
    // is no multiple of 160.
    for (std::size_t i = 0; i < segments.size(); ++i) {
        EXPECT_GE(segments[i].speaker, 1);
        EXPECT_LE(segments[i].speaker, 8);
        if (i > 0) {
            EXPECT_EQ(segments[i].start, segments[i - 1].end);
            EXPECT_EQ(segments[i].start % 160, 0);
        }
    }
    EXPECT_FALSE(log.contains("inference failed")) << log.last();
}

} // namespace
} // namespace corvela::diarizer_test
