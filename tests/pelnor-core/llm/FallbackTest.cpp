/*
 * Checks who answers a chat: the primary endpoint or the fallback backend. A scripted server plays
 * the primary, a fake backend records the calls passed on to it, and a fake clock moves time for
 * the pause that follows a failure. The outcome depends on the kind of failure: network trouble
 * pauses the primary, an empty answer or a refusal hands over that one request, and a rejected
 * request goes back to the caller. The client keeps this state between calls, so the order of the
 * calls within a test matters.
 */
#include "CoreLog.h"
#include "FakeClock.h"
#include "LlmTestSupport.h"

#include <gtest/gtest.h>

namespace pelnor::test {
namespace {

using namespace std::chrono_literals;
using Reply = FakeHttpServer::Reply;

const std::string kPath = "/v1/chat/completions";

// The body stops in the middle of its JSON, so the client sees a transport failure and not an
// answer from the API.
Reply broken() {
    return cut_off({"{\"choices\":"}, "application/json");
}

// GoogleTest builds a new fixture for each test, so no pause, script or recorded call is carried
// over.
struct Routing : ::testing::Test {
    FakeHttpServer server;
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeChatBackend> backend = std::make_shared<FakeChatBackend>();

    // Every client gets the fixture's clock, so advancing it in a test moves that client's pause.
    // Without a fallback, the primary's error reaches the caller.
    std::shared_ptr<LlmClient> client(LlmConfig cfg, bool withFallback = true) {
        auto made = LlmClient::create(std::move(cfg), clock);
        if (withFallback) {
            made->set_fallback(backend);
        }
        return made;
    }
};

// There is no key and the host is remote, so the primary is never tried. Alone, the client reports
// that; with a fallback, both calls are answered there. chat passes priority 1 and chat_now passes
// 0. Nothing was tried and nothing failed, so no warning is logged.
TEST_F(Routing, UnusableProviderGoesToTheFallbackWithTheRequestsPriority) {
    LlmConfig cfg{.baseUrl = "https://api.example.com/v1", .model = "m", .enabled = true};
    auto alone = client(cfg, false);
    auto failed = await(alone->chat("s", "u", 0));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().display(), "unavailable: API not configured / 未配置或未测试 API");

    auto helped = client(cfg);
    CoreLog::clear();
    EXPECT_EQ(await(helped->chat("sys", "normal", 0)).value(), "fallback answer");
    EXPECT_EQ(await(helped->chat_now("sys", "urgent", 0)).value(), "fallback answer");
    auto calls = backend->calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].system, "sys");
    EXPECT_EQ(calls[0].user, "normal");
    EXPECT_EQ(calls[0].priority, 1);
    EXPECT_EQ(calls[1].priority, 0);
    EXPECT_TRUE(helped->using_fallback());
    EXPECT_TRUE(CoreLog::lines("WARN").empty());
}

// Both broken replies are used up by the first call, which leaves the good one for the time after
// the pause. Its arrival shows that the paused call in between did not touch the server.
TEST_F(Routing, AFailingPrimaryIsPausedForThirtySeconds) {
    server.script("POST", kPath, {broken(), broken(), json_reply(200, completion("primary"))});
    auto llm = client(config_for(server));
    CoreLog::clear();

    EXPECT_EQ(await(llm->chat("s", "first", 0)).value(), "fallback answer");
    EXPECT_EQ(server.requests().size(), 2u); // the send and its one retry
    EXPECT_TRUE(llm->last_primary_error().starts_with("network error: "));
    EXPECT_TRUE(llm->using_fallback());
    auto warnings = CoreLog::lines("WARN");
    // The first warning announces the retry, the second the move to the fallback.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[1],
              "[llm] primary failed (" + llm->last_primary_error() + "), using fallback On-device");

    // One second short of the end: the count of requests must stay at 2.
    clock->advance(29s);
    EXPECT_EQ(await(llm->chat("s", "paused", 0)).value(), "fallback answer");
    EXPECT_EQ(server.requests().size(), 2u);

    // Now exactly 30 seconds have passed, and that is enough for the primary to be tried again.
    // Its success clears both the fallback flag and the stored error.
    clock->advance(1s);
    EXPECT_EQ(await(llm->chat("s", "again", 0)).value(), "primary");
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(llm->using_fallback());
    EXPECT_EQ(llm->last_primary_error(), "");
    EXPECT_EQ(backend->calls().size(), 2u);
}

// The endpoint works but had nothing to say, so only this request moves to the fallback. The next
// call reaches the primary although the clock was not moved, which shows that there is no pause.
TEST_F(Routing, AnEmptyAnswerIsAnsweredByTheFallbackOnce) {
    server.script("POST", kPath,
                  {json_reply(200, completion(" ")), json_reply(200, completion("primary"))});
    auto llm = client(config_for(server));
    CoreLog::clear();
    EXPECT_EQ(await(llm->chat("s", "u", 0)).value(), "fallback answer");
    // The last warning is the one to compare, because the client also logs the empty content
    // itself before handing the request over.
    EXPECT_EQ(CoreLog::lines("WARN").back(),
              "[llm] no answer to this request from the primary (api error: empty response "
              "(finish_reason=stop, reasoning chars=0)), the fallback On-device answers it");
    EXPECT_FALSE(llm->using_fallback());
    EXPECT_EQ(llm->last_primary_error(), "");
    EXPECT_EQ(await(llm->chat("s", "u", 0)).value(), "primary");
}

// The one scripted reply is repeated for all four calls. Without a fallback each refusal returns
// to the caller with its full explanation; with one, the request is answered there and the reason
// shows up only in the log.
TEST_F(Routing, RefusalsAreCountedAndTheNoticeIsCutTo80Characters) {
    std::string explanation(100, 'p');
    server.script("POST", "/v1/messages",
                  {json_reply(200, R"({"stop_reason":"refusal","stop_details":{"explanation":")" +
                                       explanation + "\"}}")});
    auto alone = client(config_for(server, "anthropic"), false);
    for (int i = 0; i < 3; ++i) {
        auto refused = await(alone->chat("s", "u", 0));
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), CoreError::refused("Claude refused: " + explanation));
    }
    EXPECT_EQ(alone->primary_refusals(), 3u);

    auto helped = client(config_for(server, "anthropic"));
    CoreLog::clear();
    EXPECT_EQ(await(helped->chat("s", "u", 0)).value(), "fallback answer");
    // The count belongs to the client, so the second one starts from zero.
    EXPECT_EQ(helped->primary_refusals(), 1u);
    // The cut applies to the whole display text: "refused: Claude refused: " takes 25 characters,
    // which leaves 55 of the 100 letters.
    std::string cut = ("refused: Claude refused: " + explanation).substr(0, 80);
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{"[llm] no answer to this request from the primary (" + cut +
                                       "), the fallback On-device answers it"});
}

// A 400 says that the request itself is wrong, so it goes back to the caller even though a
// fallback is set. The second call reaches the primary straight away, with no need to advance the
// clock.
TEST_F(Routing, ARejectedRequestIsNotPassedOnAndDoesNotPause) {
    server.script("POST", kPath,
                  {json_reply(400, R"({"error":{"message":"bad messages"}})"),
                   json_reply(200, completion("primary"))});
    auto llm = client(config_for(server));
    auto rejected = await(llm->chat("s", "u", 0));
    ASSERT_FALSE(rejected.has_value());
    EXPECT_EQ(rejected.error().display(), "api error: 400: bad messages");
    EXPECT_EQ(await(llm->chat("s", "u", 0)).value(), "primary");
    EXPECT_TRUE(backend->calls().empty());
}

// A busy backend is reported as a network error and an unspecified failure as an api error; the
// other two keep their kind. The message is carried over unchanged.
TEST_F(Routing, FallbackFailuresMapToCoreErrors) {
    struct Case {
        BackendError failure;
        CoreError expected;
    };
    const Case cases[] = {
        {BackendError::refused("no"), CoreError::refused("no")},
        {BackendError::unavailable("off"), CoreError::unavailable("off")},
        {BackendError::busy("later"), CoreError::network("later")},
        {BackendError::other("odd"), CoreError::api("odd")},
    };
    // With the provider switched off, every chat below goes straight to the backend.
    LlmConfig disabled = config_for(server);
    disabled.enabled = false;
    auto llm = client(disabled);
    for (const auto& c : cases) {
        backend->script({std::unexpected(c.failure)});
        auto result = await(llm->chat("s", "u", 0));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.expected);
    }
    // The fallback's text is returned as it came, blanks included, unlike a primary answer, which
    // is trimmed.
    backend->script({"  untrimmed  "});
    EXPECT_EQ(await(llm->chat("s", "u", 0)).value(), "  untrimmed  ");
}

// The gate holds the backend's answer back, so that the fallback can be removed while a request is
// waiting on it.
TEST_F(Routing, ARequestKeepsTheFallbackItStartedWith) {
    LlmConfig disabled = config_for(server);
    disabled.enabled = false;
    auto llm = client(disabled);
    Promise<void> gate;
    backend->hold(gate.future());
    auto pending = llm->chat("s", "u", 0);
    // Waits until the backend has really been called; without this, the removal could come before
    // the request had reached it.
    ASSERT_TRUE(await(backend->called()).has_value());
    llm->set_fallback(nullptr);
    EXPECT_FALSE(llm->using_fallback());
    // Releases the held answer, which still reaches its caller. The request after it finds no
    // fallback and fails.
    gate.set({});
    EXPECT_EQ(await(pending).value(), "fallback answer");
    EXPECT_FALSE(await(llm->chat("s", "u", 0)).has_value());
}

} // namespace
} // namespace pelnor::test
