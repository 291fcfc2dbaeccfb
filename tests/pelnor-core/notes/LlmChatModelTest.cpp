/*
 * Checks that an engine reaches a client's fallback backend through the chat model wrapper, and
 * that wrapping a null client gives null. The same due lines are ticked twice, first with nothing
 * to answer them and then with the fallback set.
 */
#include "FakeClock.h"

#include "notes/LlmChatModel.h"
#include "notes/NotesEngine.h"
#include "runtime/ChatBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace pelnor {
namespace {

using namespace std::chrono_literals;

// Answers the first call as minutes and later ones as key points, the order in which a tick asks.
class ScriptedBackend final : public ChatBackend {
public:
    std::vector<std::string> users;

    Future<std::string, BackendError> chat(std::string, std::string user, std::uint8_t) override {
        std::lock_guard lock(mutex_);
        users.push_back(std::move(user));
        // The size is read after the push, so it is 1 during the first call.
        return Future<std::string, BackendError>::ready_with(users.size() == 1 ? "- minutes"
                                                                               : "- key points");
    }
    std::string name() override { return "On-device"; }

private:
    std::mutex mutex_;
};

TEST(LlmChatModel, TheEnginesReachTheClientsFallback) {
    setenv("TZ", "UTC", 1);
    tzset();
    auto clock = std::make_shared<test::FakeClock>();
    auto engine = NotesEngine::create("en", clock);
    auto client = LlmClient::create({}, clock);
    engine->set_llm(LlmChatModel::wrap(client));
    engine->add_line("a");
    engine->add_line("b");
    clock->advance(45s);
    (void)engine->tick().get();
    EXPECT_EQ(engine->stats().lastError, "未配置 API Key，无法生成笔记 / API key not set")
        << "a client with neither provider nor fallback is not usable";

    auto backend = std::make_shared<ScriptedBackend>();
    client->set_fallback(backend);
    // Setting the model again lets the next tick try at once; the clock has not moved since the
    // failed one.
    engine->set_llm(LlmChatModel::wrap(client));
    (void)engine->tick().get();
    EXPECT_EQ(engine->stats().segments, 1U);
    EXPECT_NE(engine->markdown().find("- minutes"), std::string::npos);
    EXPECT_EQ(LlmChatModel::wrap(nullptr), nullptr);
}

} // namespace
} // namespace pelnor
