/*
 * Sends one embedding request through ApiEmbedderAdapter and an LlmClient to a scripted HTTP
 * server, then checks the vectors, the request body and when the adapter reports itself available.
 */
#include "FakeHttpServer.h"

#include "kb/ApiEmbedderAdapter.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

TEST(ApiEmbedderAdapter, EmbedsThroughTheClientsProvider) {
    test::FakeHttpServer server;
    // The answer lists index 1 before index 0. The adapter must sort by index, so that "a" gets
    // {1} and "b" gets {2}.
    server.script(
        "POST", "/v1/embeddings",
        {{.body = R"({"data":[{"index":1,"embedding":[2]},{"index":0,"embedding":[1]}]})"}});
    const auto adapter =
        ApiEmbedderAdapter::wrap(LlmClient::create({.baseUrl = server.url() + "/v1",
                                                    .apiKey = "sk-test",
                                                    .model = "chat",
                                                    .enabled = true,
                                                    .provider = "openai"}));
    ASSERT_TRUE(adapter);
    EXPECT_TRUE(adapter->primary_available());
    EXPECT_EQ(adapter->provider(), "openai");
    const auto vectors = adapter->embed({"a", "b"}, "emb").get();
    ASSERT_TRUE(vectors.has_value()) << vectors.error().display();
    EXPECT_EQ(*vectors, (std::vector<std::vector<float>>{{1.0f}, {2.0f}}));
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests()[0].body, R"({"input":["a","b"],"model":"emb"})");

    // A client with nothing but an address still gets an adapter, which reports itself
    // unavailable. Only a null client gives a null adapter.
    const auto disabled =
        ApiEmbedderAdapter::wrap(LlmClient::create({.baseUrl = server.url() + "/v1"}));
    EXPECT_FALSE(disabled->primary_available());
    EXPECT_EQ(ApiEmbedderAdapter::wrap(nullptr), nullptr);
}

} // namespace
} // namespace pelnor
