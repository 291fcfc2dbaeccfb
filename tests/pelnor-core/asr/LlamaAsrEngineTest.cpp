#include "Audio.h"

#include "ChildProcess.h"
#include "TestModels.h"
#include "asr/LlamaAsrEngine.h"
#include "asr/LocalAsr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pelnor {
namespace {

using test::silence;
using test::test_model;
using test::tone;

LocalAsrConfig real(std::string mmproj = "asr-qwen3-mmproj.gguf") {
    LocalAsrConfig config;
    config.modelPath = test_model("asr-qwen3.gguf").string();
    config.mmprojPath = test_model(mmproj).string();
    config.nThreads = 0;
    config.maxSegmentSecs = 20.0f;
    config.silenceMs = 300;
    config.minSpeechMs = 200;
    config.minRms = 0.01f;
    config.context = "a test meeting";
    return config;
}

std::string garbage_file(const std::string& name) {
    auto path = std::filesystem::temp_directory_path() / name;
    std::ofstream out(path, std::ios::binary);
    out << "GGUF but not really: " << std::string(4096, '\x7f');
    return path.string();
}

// The generated models are real models: the library loads them and generates from audio.
TEST(LlamaAsrEngine, TheGeneratedModelAndProjectorLoadAndGenerate) {
    auto engine = LlamaAsrEngine::load(real());
    ASSERT_TRUE(engine) << engine.error().display();
    auto fromTone = (*engine)->generate(tone(12000), "ctx", std::nullopt);
    ASSERT_TRUE(fromTone) << fromTone.error().display();
    auto fromSilence = (*engine)->generate(silence(12000), "ctx", std::nullopt);
    ASSERT_TRUE(fromSilence) << fromSilence.error().display();
    // Random weights say nothing sensible, but what they say depends on the audio.
    EXPECT_NE(*fromTone, *fromSilence);
    // Each decode starts from cleared memory, so the same input gives the same output.
    EXPECT_EQ((*engine)->generate(tone(12000), "ctx", std::nullopt), fromTone);
    // A forced language changes the prompt and so the answer.
    EXPECT_NE((*engine)->generate(tone(12000), "ctx", std::string("English")), fromTone);
}

TEST(LlamaAsrEngine, LoadFailuresNameTheStepAndTheLibrarysReason) {
    struct Case {
        std::string model;
        std::string mmproj;
        std::string prefix;
    };
    const Case cases[] = {
        {"/nowhere/model.gguf", test_model("asr-qwen3-mmproj.gguf").string(), "model load: "},
        {garbage_file("pelnor-garbage-model.gguf"), test_model("asr-qwen3-mmproj.gguf").string(),
         "model load: "},
        {test_model("asr-qwen3.gguf").string(), garbage_file("pelnor-garbage-mmproj.gguf"),
         "mmproj load: "},
        // An embedding model's projector slot: not a projector at all.
        {test_model("asr-qwen3.gguf").string(), test_model("embed-bert.gguf").string(),
         "mmproj load: "},
        {test_model("asr-qwen3.gguf").string(), test_model("asr-qwen3-mmproj-vision.gguf").string(),
         "mmproj has no audio encoder"},
    };
    for (const auto& c : cases) {
        LocalAsrConfig config = real();
        config.modelPath = c.model;
        config.mmprojPath = c.mmproj;
        auto engine = LlamaAsrEngine::load(config);
        ASSERT_FALSE(engine) << c.model << " + " << c.mmproj;
        EXPECT_EQ(engine.error().kind(), CoreError::Kind::Internal);
        const std::string& message = engine.error().message();
        if (c.prefix.ends_with(": ")) {
            // The step, then the library's own reason.
            EXPECT_TRUE(message.starts_with(c.prefix)) << message;
            EXPECT_GT(message.size(), c.prefix.size()) << message;
        } else {
            EXPECT_EQ(message, c.prefix);
        }
    }
}

TEST(LlamaAsrEngine, AudioTooShortForTheLibraryIsRefusedBeforeItSeesIt) {
    auto engine = LlamaAsrEngine::load(real());
    ASSERT_TRUE(engine) << engine.error().display();
    // A single sample makes the library abort.
    for (std::size_t samples : {0u, 1u}) {
        auto result = (*engine)->generate(tone(samples), "ctx", std::nullopt);
        ASSERT_FALSE(result) << samples;
        EXPECT_EQ(result.error(),
                  CoreError::internal("audio bitmap: at least 2 samples are needed"));
    }
    EXPECT_TRUE((*engine)->generate(tone(2), "ctx", std::nullopt));
}

// Broken projectors can bring the library down; in a child that is survivable, and where the
// library does report, the report is the load error. A crash shows as a signal, or as the
// sanitizers' own exit code in a sanitized build.
TEST(LlamaAsrEngine, BrokenAudioPositionTablesDoNotTakeTheCallerDown) {
    constexpr int kWrongError = 3;
    constexpr int kDecodedAnyway = 4;
    for (const char* mmproj : {"asr-qwen3-mmproj-nopos.gguf", "asr-qwen3-mmproj-fewpos.gguf"}) {
        int code = test::run_in_child([mmproj] {
            auto engine = LlamaAsrEngine::load(real(mmproj));
            if (engine) {
                // It loaded after all: decoding a second of audio must then fail cleanly.
                auto result = (*engine)->generate(tone(16000), "ctx", std::nullopt);
                return result ? kDecodedAnyway : 0;
            }
            return engine.error().message().starts_with("mmproj load: ") ? 0 : kWrongError;
        });
        EXPECT_NE(code, kWrongError) << mmproj;
        EXPECT_NE(code, kDecodedAnyway) << mmproj;
    }
}

TEST(LocalAsr, RealModelCommitsSpeechAndEndsCleanly) {
    LocalAsr asr(real());
    ASSERT_TRUE(asr.start());
    auto now = asr.transcribe_now(tone(8000));
    ASSERT_TRUE(now) << now.error().display();
    asr.push(silence(4800));
    asr.push(tone(16000));
    asr.push(silence(8000));
    asr.push(tone(12000, 0.4f, 880.0f));
    asr.flush();
    asr.stop();
    auto events = asr.poll();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), AsrEvent::Loading{});
    EXPECT_EQ(events[1], AsrEvent::Ready{});
    EXPECT_EQ(events.back(), AsrEvent::Closed{});
    std::vector<AsrEvent::Committed> committed;
    for (const auto& event : events) {
        EXPECT_FALSE(event.is<AsrEvent::Error>()) << event;
        if (event.is<AsrEvent::Committed>()) {
            committed.push_back(event.as<AsrEvent::Committed>());
        }
    }
    // Both utterances decode to some text; random weights rarely stop at once.
    ASSERT_EQ(committed.size(), 2u);
    EXPECT_LE(committed[0].end, committed[1].start);
    EXPECT_EQ(committed[0].end, 4800u + 16000 + 4800);
    EXPECT_EQ(committed[1].end, 4800u + 16000 + 8000 + 12000);
    for (const auto& c : committed) {
        EXPECT_FALSE(c.text.empty());
        EXPECT_GE(c.secs, 0.0f);
    }
}

TEST(LocalAsr, AProjectorWithoutAudioEndsTheWorkerWithTheLoadError) {
    LocalAsr asr(real("asr-qwen3-mmproj-vision.gguf"));
    ASSERT_TRUE(asr.start());
    asr.stop();
    EXPECT_EQ(asr.poll(),
              (std::vector<AsrEvent>{AsrEvent::Loading{},
                                     AsrEvent::Error{"internal error: mmproj has no audio encoder"},
                                     AsrEvent::Closed{}}));
    EXPECT_FALSE(asr.is_running());
}

// Voice that goes on: loud frames between faint ones, so that the quietest frame of the
// history stays faint and every loud frame counts as voice.
std::vector<float> sustained_voice(std::size_t frames) {
    std::vector<float> out;
    for (std::size_t i = 0; i < frames; ++i) {
        auto frame = tone(1600, i % 2 == 0 ? 0.3f : 0.001f);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

TEST(LocalAsr, AnUtteranceTooLongForTheContextReloadsTheRealModelAndIsGivenUp) {
    LocalAsrConfig config = real();
    // 170 s of voice is more audio (13 tokens a second) than 2048 tokens of context hold.
    config.maxSegmentSecs = 200.0f;
    LocalAsr asr(config);
    ASSERT_TRUE(asr.start());
    // Audio pushed before the model is ready is dropped; a one-shot request waits for it.
    ASSERT_TRUE(asr.transcribe_now(tone(8000)));
    asr.push(silence(4800));
    asr.push(sustained_voice(1700));
    asr.flush();
    auto ok = asr.transcribe_now(tone(8000));
    EXPECT_TRUE(ok) << ok.error().display();
    asr.stop();
    auto events = asr.poll();
    ASSERT_GE(events.size(), 4u);
    std::vector<AsrEvent> tail(events.end() - 4, events.end());
    EXPECT_EQ(tail[0], AsrEvent::Loading{});
    EXPECT_EQ(tail[1], AsrEvent::Ready{});
    ASSERT_TRUE(tail[2].is<AsrEvent::Error>()) << tail[2];
    EXPECT_TRUE(tail[2].as<AsrEvent::Error>().message.starts_with("internal error: eval: "))
        << tail[2];
    EXPECT_EQ(tail[3], AsrEvent::Closed{});
}

} // namespace
} // namespace pelnor
