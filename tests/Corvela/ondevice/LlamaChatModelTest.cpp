/*
 * Runs LlamaChatModel on real files: a missing one, a broken one and a small test model. The model
 * is asked directly through respond(), from one thread or two, and at the end through
 * OnDeviceChatBackend, which adds the gate, the clock and the log line. Answers are compared only
 * with each other, never with a fixed text.
 */
#include "platform/ondevice/LlamaChatModel.h"

#include "platform/ondevice/OnDeviceChatBackend.h"
#include "runtime/Clock.h"

#include "ChildProcess.h"
#include "TestModels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace corvela {
namespace {

namespace fs = std::filesystem;

// The process id keeps test programs that run at the same time apart. Only the folder is created,
// so a name that nobody writes to is a path without a file.
fs::path scratch(const std::string& name) {
    const fs::path folder =
        fs::temp_directory_path() / ("pelnor-ondevice-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder / name;
}

TEST(LlamaChatModel, WithoutAFileNoModelIsInstalled) {
    LlamaChatModel model(scratch("absent.gguf"));
    EXPECT_EQ(model.state(), OnDeviceModel::State::NotInstalled);
    EXPECT_FALSE(model.respond("", "hello", 4).has_value());
}

TEST(LlamaChatModel, AnswersThroughTheChatTemplateTwoAtOnce) {
    LlamaChatModel model(pelnor::test::test_model("asr-qwen3.gguf"));
    ASSERT_EQ(model.state(), OnDeviceModel::State::Available);
    // Each thread writes its own element, so no lock is needed. The inner block ends by joining
    // both threads, and only then are the answers read.
    std::expected<std::string, OnDeviceError> answers[2];
    {
        std::jthread first([&] { answers[0] = model.respond("Be brief.", "Say hello.", 8); });
        std::jthread second([&] { answers[1] = model.respond("", "Count to three.", 8); });
    }
    for (const auto& answer : answers) {
        // The streamed text is evaluated only when the check fails, so error() is never called on
        // an answer that has a value.
        ASSERT_TRUE(answer.has_value()) << answer.error().description;
    }
    // Greedy decoding: the same request gives the same answer.
    EXPECT_EQ(model.respond("Be brief.", "Say hello.", 8).value_or("failed"), *answers[0]);
}

TEST(LlamaChatModel, APromptBeyondTheContextIsRefusedBeforeDecoding) {
    LlamaChatModel model(pelnor::test::test_model("asr-qwen3.gguf"));
    // 5000 repeats make 25,000 characters, more than the context holds. The error kind tells this
    // refusal apart from a failure while decoding.
    std::string longText;
    for (int i = 0; i < 5000; ++i) {
        longText += "word ";
    }
    const auto answer = model.respond("", longText, 16);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, OnDeviceError::Kind::ContextExceeded);
}

TEST(LlamaChatModel, ABrokenFileFailsAndMakesTheModelUnavailable) {
    const fs::path path = scratch("broken.gguf");
    std::ofstream(path) << "GGUF but not really a model";
    // The broken file is loaded in a child process, so a crash in the loader shows up as a wrong
    // exit code and does not end the test program. The code 1 means that the model answered and 2
    // that it ended in the wrong state. The state is read after respond(), since it is the failed
    // attempt that makes the model unavailable.
    const int code = pelnor::test::run_in_child([&] {
        LlamaChatModel model(path);
        if (model.respond("", "hello", 4).has_value()) {
            return 1;
        }
        return model.state() == OnDeviceModel::State::Unavailable ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

TEST(LlamaChatModel, ServesTheCoreAsItsFallbackChatBackend) {
    // No lock is needed: the line is stored before the answer is set, and get() returns only after
    // that.
    std::vector<std::string> logged; // written before the answer is set
    OnDeviceChatBackend backend(
        std::make_shared<LlamaChatModel>(pelnor::test::test_model("asr-qwen3.gguf")),
        std::make_shared<AsyncGate>(2), pelnor::system_clock(),
        [&logged](pelnor::LogLevel, std::string_view line) { logged.emplace_back(line); });
    auto answer = backend.chat("You write titles.", "Meeting about the budget.", 1).get();
    EXPECT_TRUE(answer.has_value()) << answer.error().message();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("[fm] ok p1 ")) << logged[0];
}

} // namespace
} // namespace corvela
