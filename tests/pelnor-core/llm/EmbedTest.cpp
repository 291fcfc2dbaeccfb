/*
 * Checks the embeddings call from its request body to the vectors it returns. Each test scripts
 * the reply of a local server, makes one call with a new client and compares the result or the
 * error text. Together they fix how vectors are matched to their texts, how damaged entries are
 * handled, and when a call is refused without any request.
 */
#include "LlmTestSupport.h"

#include <gtest/gtest.h>

namespace pelnor::test {
namespace {

using Vectors = std::vector<std::vector<float>>;

// The reply lists the entries as 2, 0, 1, and the result has to come back as 0, 1, 2, so that each
// vector lines up with the text that produced it.
TEST(Embed, SendsAllTextsInOneRequestAndOrdersByIndex) {
    FakeHttpServer server;
    server.script(
        "POST", "/v1/embeddings",
        {json_reply(200, R"({"data":[{"index":2,"embedding":[3]},)"
                         R"({"index":0,"embedding":[1,0.5]},{"index":1,"embedding":[2]}]})")});
    LlmConfig cfg = config_for(server);
    // The extra slashes must be trimmed, as the script answers only the exact path
    // "/v1/embeddings".
    cfg.baseUrl += "//";
    // The blanks around the model name are sent as they are; only a name made of nothing but white
    // space is refused.
    auto vectors = await(LlmClient::create(cfg)->embed({"a", "b", "c"}, " emb-model "));
    EXPECT_EQ(vectors.value(), (Vectors{{1.0f, 0.5f}, {2.0f}, {3.0f}}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, R"({"input":["a","b","c"],"model":" emb-model "})");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer sk-test");
}

TEST(Embed, RepliesAndTheirResults) {
    struct Case {
        const char* name;
        FakeHttpServer::Reply reply;
        std::string outcome; // "ok" with `vectors`, or the error's display text
        Vectors vectors = {};
    };
    // An entry with no index, or a negative one, keeps its place in the reply. Values that are not
    // numbers are left out of their vector, so [1,"x",null,2.5] becomes {1, 2.5}, while an entry
    // without a usable vector still yields an empty one and the later entries keep their
    // positions. A missing "data" is an empty success. An error body that is not JSON becomes a
    // network error instead of an api error.
    const Case cases[] = {
        {"no index keeps the reply order",
         json_reply(
             200, R"({"data":[{"embedding":[2]},{"embedding":[1]},{"index":-1,"embedding":[0]}]})"),
         "ok",
         {{2}, {1}, {0}}},
        {"no data", json_reply(200, R"({"object":"list"})"), "ok"},
        {"empty data", json_reply(200, R"({"data":[]})"), "ok"},
        {"entries that are not numbers are skipped",
         json_reply(200, R"({"data":[{"embedding":[1,"x",null,2.5]},{"embedding":"no"},7]})"),
         "ok",
         {{1, 2.5f}, {}, {}}},
        {"error message", json_reply(401, R"({"error":{"message":"invalid key"}})"),
         "api error: 401: invalid key"},
        {"error without message", json_reply(500, "{}"), "api error: 500: embeddings failed"},
        {"error page that is not JSON",
         FakeHttpServer::Reply{
             .status = 502, .body = "<html>bad gateway</html>", .contentType = "text/html"},
         "network error: error decoding response body: *"},
    };
    for (const auto& c : cases) {
        // A new server for each row, so a reply from the row before can never answer this one.
        FakeHttpServer server;
        server.script("POST", "/v1/embeddings", {c.reply});
        auto result = await(LlmClient::create(config_for(server))->embed({"t"}, "emb"));
        if (c.outcome == "ok") {
            // The error is read only if the assertion fails, which matters because a successful
            // result holds no error to read.
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().display();
            EXPECT_EQ(*result, c.vectors) << c.name;
        } else if (c.outcome.ends_with('*')) {
            // The rest of this message is the JSON parser's own wording, so only its beginning is
            // compared.
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_TRUE(
                result.error().display().starts_with(c.outcome.substr(0, c.outcome.size() - 1)))
                << result.error().display();
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().display(), c.outcome) << c.name;
        }
    }
}

// A disabled client gets its own message. A provider without embeddings and a blank model name
// share another, since either way only keyword search is left.
TEST(Embed, UnusableProvidersFailWithoutARequest) {
    FakeHttpServer server;
    LlmConfig disabled = config_for(server);
    disabled.enabled = false;
    const std::string noEmbeddings =
        "unavailable: this provider has no embeddings; keyword search only / "
        "该服务商无向量接口，仅关键词检索";
    struct Case {
        LlmConfig cfg;
        std::string model;
        std::string error;
    };
    const Case cases[] = {
        {disabled, "emb", "unavailable: embeddings need the API / 向量化需要 API"},
        {config_for(server, "anthropic"), "emb", noEmbeddings},
        {config_for(server), " \t", noEmbeddings},
    };
    for (const auto& c : cases) {
        auto result = await(LlmClient::create(c.cfg)->embed({"t"}, c.model));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().display(), c.error);
    }
    // Checked once after the loop, and so covers all the rows.
    EXPECT_TRUE(server.requests().empty());
}

// No texts still means one request with an empty "input" array. The client does not answer such a
// call by itself.
TEST(Embed, AnEmptyListIsStillSent) {
    FakeHttpServer server;
    server.script("POST", "/v1/embeddings", {json_reply(200, R"({"data":[]})")});
    EXPECT_EQ(await(LlmClient::create(config_for(server))->embed({}, "emb")).value(), Vectors{});
    EXPECT_EQ(server.requests().at(0).body, R"({"input":[],"model":"emb"})");
}

} // namespace
} // namespace pelnor::test
