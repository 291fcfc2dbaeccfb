/*
 * Checks what a client works out from its configuration alone: whether it is usable, which
 * endpoint and headers it uses, how it words a failure, and when it refuses to send its key. Most
 * tests build a client and ask it directly, with no server; one sends real requests to see that
 * the headers arrive. The last two add a fallback, to separate what the API can do from what the
 * client as a whole can do.
 */
#include "CoreLog.h"
#include "LlmTestSupport.h"

#include <gtest/gtest.h>

namespace pelnor::test {
namespace {

using llm::HttpFailure;
using llm::HttpRequest;

// Builds a config from the parts that these tests vary and fixes the rest. The designated
// initialisers must follow the order in which the struct declares its fields.
LlmConfig with(std::string baseUrl, std::string apiKey, std::string provider = "",
               bool enabled = true) {
    return LlmConfig{.baseUrl = std::move(baseUrl),
                     .apiKey = std::move(apiKey),
                     .model = "m",
                     .timeoutSecs = 10,
                     .enabled = enabled,
                     .provider = std::move(provider)};
}

TEST(LlmClientConfig, PrimaryAvailableNeedsAKeyOrALocalHost) {
    struct Case {
        LlmConfig cfg;
        bool available;
    };
    // The local rows cover the forms a host can take: any 127.x address, upper case, no scheme, a
    // bracketed IPv6 address and private ranges. "10.example.com" begins like a private address
    // but is a name, so it counts as remote.
    const Case cases[] = {
        {with("http://127.0.0.1:8080/v1", "sk", "", false), false},
        {with("http://127.0.0.1:8080/v1", ""), true},
        {with("http://127.9.9.9/v1", ""), true},
        {with("http://LOCALHOST:11434/v1", ""), true},
        {with("localhost:11434/v1", ""), true},
        {with("http://[::1]:8000/v1", ""), true},
        {with("http://10.1.2.3/v1", ""), true},
        {with("http://192.168.1.20:8000/v1", "   "), true},
        {with("https://api.example.com/v1", "   "), false},
        {with("https://api.example.com/v1", "\t sk \n"), true},
        {with("", "sk"), true},
        {with("", ""), false},
        // Only the host counts: these name a local address elsewhere in the URL.
        {with("https://api.example.com/v10.2", ""), false},
        {with("https://api.example.com/v1?via=127.0.0.1", ""), false},
        {with("https://10.example.com/v1", ""), false},
        {with("https://localhost.example.com/v1", ""), false},
    };
    for (const auto& c : cases) {
        auto client = LlmClient::create(c.cfg);
        EXPECT_EQ(client->primary_available(), c.available)
            << c.cfg.baseUrl << " [" << c.cfg.apiKey << "]";
        // Without a fallback the two questions have the same answer in every row.
        EXPECT_EQ(client->api_available(), c.available);
    }
}

// The provider name is matched exactly: "Anthropic" with a capital is treated like any unknown
// name and gets chat completions and embeddings.
TEST(LlmClientConfig, EndpointAndEmbeddingsByProvider) {
    struct Case {
        std::string provider;
        std::string endpoint;
        bool embeddings;
    };
    const Case cases[] = {
        {"", "https://x.test/v1/chat/completions", true},
        {"azure", "https://x.test/v1/chat/completions", true},
        {"anthropic", "https://x.test/v1/messages", false},
        {"Anthropic", "https://x.test/v1/chat/completions", true},
    };
    for (const auto& c : cases) {
        // All trailing slashes are removed before the path is added, so "/v1///" still gives
        // "/v1/chat/completions".
        auto client = LlmClient::create(with("https://x.test/v1///", "sk", c.provider));
        EXPECT_EQ(client->endpoint(), c.endpoint) << c.provider;
        EXPECT_EQ(client->has_embeddings(), c.embeddings) << c.provider;
        EXPECT_TRUE(client->api_available());
    }
    // Support for embeddings also depends on the client being usable: the same provider without a
    // key, on a remote host, reports none.
    EXPECT_FALSE(LlmClient::create(with("https://x.test/v1", ""))->has_embeddings());
}

// Compares the exact list, order included. An empty key is replaced by "not-needed", so the header
// is always well formed, while a key of blanks is passed on untrimmed: "Bearer " plus three
// blanks. Azure gets the key in both styles, and anthropic gets no Authorization header at all.
TEST(LlmClientConfig, AuthHeadersByProvider) {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string provider;
        std::string key;
        Headers headers;
    };
    const Case cases[] = {
        {"", "", {{"Authorization", "Bearer not-needed"}}},
        {"", "   ", {{"Authorization", "Bearer    "}}},
        {"azure", "k1", {{"api-key", "k1"}, {"Authorization", "Bearer k1"}}},
        {"anthropic", "k2", {{"x-api-key", "k2"}, {"anthropic-version", "2026-10-21"}}},
        {"Anthropic", "k3", {{"Authorization", "Bearer k3"}}},
    };
    for (const auto& c : cases) {
        auto client = LlmClient::create(with("https://x.test/v1", c.key, c.provider));
        // Starting from an empty request, the result holds just the headers that auth adds.
        EXPECT_EQ(client->auth(HttpRequest{}).headers, c.headers) << c.provider;
    }
}

// Follows the headers through a real request. The default provider runs without a key here, which
// works because the test server is on this machine.
TEST(LlmClientConfig, AuthHeadersReachTheServer) {
    FakeHttpServer server;
    server.fallback([](const FakeHttpServer::Request& request) {
        return request.path.ends_with("/messages")
                   ? json_reply(200, R"({"content":[{"type":"text","text":"ok"}]})")
                   : json_reply(200, completion("ok"));
    });
    for (std::string provider : {"", "azure", "anthropic"}) {
        // The server is shared by the three rounds, so the previous round's request has to go
        // before the count below.
        server.clear_requests();
        auto client =
            LlmClient::create(config_for(server, provider, provider.empty() ? "" : "key"));
        ASSERT_EQ(await(client->chat_primary("s", "u", 0)).value(), "ok");
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& request = requests[0];
        EXPECT_EQ(request.header("content-type"), "application/json");
        if (provider.empty()) {
            EXPECT_EQ(request.path, "/v1/chat/completions");
            EXPECT_EQ(request.header("authorization"), "Bearer not-needed");
        } else if (provider == "azure") {
            EXPECT_EQ(request.header("api-key"), "key");
            EXPECT_EQ(request.header("authorization"), "Bearer key");
        } else {
            EXPECT_EQ(request.path, "/v1/messages");
            EXPECT_EQ(request.header("x-api-key"), "key");
            EXPECT_EQ(request.header("anthropic-version"), "2026-10-21");
            // An empty string is what the lookup gives for a header that did not arrive.
            EXPECT_EQ(request.header("authorization"), "");
        }
    }
}

// For a time-out, a failed connection or a failed send, the detail "x" is dropped and the text is
// built from the host, without port, path or key. Any other failure passes its own text through. A
// URL that cannot be read has no host, which leaves the brackets empty.
TEST(LlmClientConfig, DescribeNamesOnlyTheHost) {
    auto local = LlmClient::create(with("http://127.0.0.1:5/v1", "secret-key"));
    EXPECT_EQ(local->describe({HttpFailure::Kind::Timeout, "x"}, 30.0),
              "timeout after 30s (127.0.0.1)");
    EXPECT_EQ(local->describe({HttpFailure::Kind::Connect, "x"}, 30.0),
              "cannot connect to 127.0.0.1 (network / endpoint?)");
    EXPECT_EQ(local->describe({HttpFailure::Kind::Send, "x"}, 30.0), "request failed: 127.0.0.1");
    EXPECT_EQ(local->describe({HttpFailure::Kind::Other, "Empty reply from server"}, 30.0),
              "Empty reply from server");
    auto unreadable = LlmClient::create(with("not a url", "k"));
    EXPECT_EQ(unreadable->describe({HttpFailure::Kind::Timeout, ""}, 30.0), "timeout after 30s ()");
}

// A fallback makes the client available but leaves api_available false, as that speaks of the
// provider alone. Removing the fallback resets using_fallback at once, without waiting for another
// request.
TEST(LlmClientConfig, AvailableWithFallbackAndUsingFallbackClearedOnRemoval) {
    auto client = LlmClient::create(with("http://127.0.0.1:8080/v1", "sk", "", false));
    EXPECT_FALSE(client->available());
    auto backend = std::make_shared<FakeChatBackend>();
    client->set_fallback(backend);
    EXPECT_TRUE(client->available());
    EXPECT_FALSE(client->api_available());

    EXPECT_EQ(await(client->chat("s", "u", 0)).value(), "fallback answer");
    EXPECT_TRUE(client->using_fallback());
    client->set_fallback(nullptr);
    EXPECT_FALSE(client->using_fallback());
    EXPECT_FALSE(client->available());
}

// A key never travels in the clear to a host off this machine and its networks.
TEST(LlmClientConfig, KeyIsNotSentOverPlainHttpToARemoteHost) {
    // Three things together cause the refusal: a key, plain http and a host that is not local. The
    // exact error text shows that the call stopped before the network, which would have given a
    // network error. Chat and embeddings follow the same rule.
    auto client = LlmClient::create(with("http://api.example.com/v1", "sk-secret"));
    auto backend = std::make_shared<FakeChatBackend>();
    const std::string refusal = "unavailable: API key not sent over plain http to a remote host; "
                                "use https / 不经明文 http 向远程主机发送 API 密钥，请使用 https";

    auto plain = await(client->chat_primary("s", "u", 0));
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().display(), refusal);
    auto vectors = await(client->embed({"a"}, "emb"));
    ASSERT_FALSE(vectors.has_value());
    EXPECT_EQ(vectors.error().display(), refusal);

    // With a fallback the request is answered and the reason shows as the primary's error.
    client->set_fallback(backend);
    CoreLog::clear();
    // Records the pieces handed out while streaming; the fallback's answer arrives as a single
    // piece.
    auto sink = std::make_shared<RecordingSink>();
    EXPECT_EQ(await(client->chat_streamed("s", "u", 0, sink)).value(), "fallback answer");
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"fallback answer"});
    // The refusal stays readable here even though the caller got an answer, so the reason for
    // using the fallback is not lost.
    EXPECT_EQ(client->last_primary_error(), refusal);
    // The warnings may say that a key was withheld, but may not contain its value.
    for (const auto& line : CoreLog::lines("WARN")) {
        EXPECT_EQ(line.find("sk-secret"), std::string::npos) << line;
    }
}

} // namespace
} // namespace pelnor::test
