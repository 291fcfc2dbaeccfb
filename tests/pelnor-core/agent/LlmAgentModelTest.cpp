/*
 * Checks how the agent's turns become requests to a chat provider, using a local fake HTTP server
 * whose recorded requests are compared with what was passed to step(). Anthropic receives separate
 * text blocks, other providers one joined text. Failures come back as errors in the awaited
 * result.
 */
#include "../llm/LlmTestSupport.h"

#include "agent/LlmAgentModel.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

using namespace test;

// The raw string keeps the backslashes, so the inner quotes are escaped for JSON and the decoded
// text is {"none": true}.
const std::string kAnthropicReply = R"({"content":[{"type":"text","text":"{\"none\": true}"}]})";

TEST(LlmAgentModelTest, AnthropicTurnsBecomeCachedTextBlocks) {
    FakeHttpServer server;
    server.script("POST", "/v1/messages", {json_reply(200, kAnthropicReply)});
    const auto model =
        agent::LlmAgentModel::wrap(LlmClient::create(config_for(server, "anthropic")));
    ASSERT_TRUE(model->available());

    // The empty turn is dropped, leaving two blocks. The earlier one is marked for caching, since
    // it can stay the same from step to step; the last one is not.
    EXPECT_EQ(await(model->step("sys", {"project", "", "question"})).value(), "{\"none\": true}");
    EXPECT_EQ(await(model->step("sys", {"", "only"})).value(), "{\"none\": true}");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    const auto first = body_of(requests[0]);
    EXPECT_EQ(first["system"], "sys");
    const auto& blocks = first["messages"][0]["content"];
    ASSERT_EQ(blocks.size(), 2U);
    EXPECT_EQ(blocks[0]["text"], "project");
    EXPECT_EQ(blocks[0]["cache_control"], nlohmann::json({{"type", "ephemeral"}}));
    EXPECT_EQ(blocks[1]["text"], "question");
    EXPECT_FALSE(blocks[1].contains("cache_control"));
    // A copy rather than a reference, because the parsed body it is taken from is a temporary.
    const auto single = body_of(requests[1])["messages"][0]["content"];
    ASSERT_EQ(single.size(), 1U);
    EXPECT_EQ(single[0], nlohmann::json({{"text", "only"}, {"type", "text"}}));
}

TEST(LlmAgentModelTest, OtherProvidersGetTheTurnsAsOneText) {
    FakeHttpServer server;
    server.script("POST", "/v1/chat/completions", {json_reply(200, completion("  {\"a\": 1} "))});
    const auto model = agent::LlmAgentModel::wrap(LlmClient::create(config_for(server)));
    // The turns are joined without a separator, so "B" and "C" run together and line breaks must
    // be part of the turns. The reply is trimmed.
    EXPECT_EQ(await(model->step("sys", {"A\n", "B", "C"})).value(), "{\"a\": 1}");
    const auto body = body_of(server.requests().at(0));
    EXPECT_EQ(body["messages"][0], nlohmann::json({{"content", "sys"}, {"role", "system"}}));
    EXPECT_EQ(body["messages"][1], nlohmann::json({{"content", "A\nBC"}, {"role", "user"}}));
}

TEST(LlmAgentModelTest, TheFallbackBackendIsNeverUsed) {
    FakeHttpServer server;
    auto cfg = config_for(server);
    cfg.enabled = false;
    const auto client = LlmClient::create(cfg);
    const auto fallback = std::make_shared<FakeChatBackend>();
    client->set_fallback(fallback);
    // The client itself counts as available through its fallback, which is what makes the refusal
    // of the wrapped model below meaningful.
    ASSERT_TRUE(client->available());
    const auto model = agent::LlmAgentModel::wrap(client);
    EXPECT_FALSE(model->available());
    EXPECT_EQ(await(model->step("sys", {"q"})).error(),
              CoreError::unavailable("API not configured"));
    EXPECT_TRUE(fallback->calls().empty());
    EXPECT_TRUE(server.requests().empty());

    // A request too large for the model comes back with the provider's text.
    cfg.enabled = true;
    server.script("POST", "/v1/chat/completions",
                  {json_reply(413, R"({"error": {"message": "request too large"}})")});
    const auto failed = await(agent::LlmAgentModel::wrap(LlmClient::create(cfg))->step("s", {"q"}));
    ASSERT_FALSE(failed);
    // The status has to survive in the error text, because agent::too_long recognises an oversized
    // request by it.
    EXPECT_NE(failed.error().display().find("413"), std::string::npos) << failed.error().display();
}

} // namespace
} // namespace pelnor
