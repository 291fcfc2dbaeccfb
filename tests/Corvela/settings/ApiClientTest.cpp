/*
 * Checks how the client turns HTTP replies, network trouble and bad input into a value or one of
 * two error types, against a scripted fake server and a clock that tests move by hand. A test
 * scripts the replies for a method and path first, then starts the call and runs the event loop
 * until its task ends, and last compares the result and the requests the server recorded. ApiError
 * covers input or answers that were refused, TransportError a request that ended without an
 * answer.
 */
#include "settings/ApiClient.h"

#include "FakeClock.h"
#include "FakeHttpServer.h"
#include "WaitUntil.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace corvela {
namespace {

using Reply = pelnor::test::FakeHttpServer::Reply;

// Members are built from top to bottom and destroyed in reverse, so the client goes before the
// network manager and the server it talks to. Keep the client last.
struct Fixture {
    pelnor::test::FakeHttpServer server;
    std::shared_ptr<pelnor::test::FakeClock> clock = std::make_shared<pelnor::test::FakeClock>();
    QNetworkAccessManager network;
    ApiClient client{network, clock};

    // Starts from the entry for the id, so headers and token parameter follow that service, and
    // moves only the address to the fake server.
    AiProvider entry(const char* id) const {
        AiProvider provider = AiProvider::find(id);
        provider.baseUrl = QString::fromStdString(server.url()) + "/v1";
        return provider;
    }
    QString endpoint() const { return QString::fromStdString(server.url()) + "/v1"; }

    // Runs the event loop until the task ends, so a timer that a test set beforehand can fire
    // during this call. The endpoint is separate from the entry, which lets tests pass malformed
    // ones.
    std::expected<QStringList, ApiFailure> list(const QString& endpoint, std::optional<QString> key,
                                                const char* id) {
        return QCoro::waitFor(client.listModels(endpoint, std::move(key), entry(id)));
    }
    // The default model name comes back in the expected request body and in the 404 message.
    std::expected<void, ApiFailure> ping(std::optional<QString> key, const char* id,
                                         const QString& model = "m1") {
        return QCoro::waitFor(client.sendTestRequest(endpoint(), std::move(key), model, entry(id)));
    }
};

// Records a test failure and returns an empty ApiError when the result holds a value or the other
// error type, so the caller's next checks still run. The early return matters: error() must not be
// called on a result that has a value.
ApiError apiError(const auto& result) {
    EXPECT_FALSE(result.has_value());
    if (result) {
        return {};
    }
    const auto* error = std::get_if<ApiError>(&result.error());
    EXPECT_NE(error, nullptr);
    return error ? *error : ApiError{};
}

// Spaces, the line break and the last slash must go before "/models" is appended, and the key
// loses its spaces too: " sk-1 " is sent as "Bearer sk-1". The middle element has no id and is
// left out of the list, not treated as an error.
TEST(ApiClient, ListsTheModelIdsAtTheTrimmedEndpointWithTheBearerKey) {
    Fixture f;
    f.server.script("GET", "/v1/models",
                    {{.body = R"({"data":[{"id":"m1"},{"object":"x"},{"id":"m2"}]})"}});
    auto models = f.list("  " + f.endpoint() + "/ \n", " sk-1 ", "openai");
    ASSERT_TRUE(models.has_value());
    EXPECT_EQ(*models, (QStringList{"m1", "m2"}));
    const auto request = f.server.requests().at(0);
    EXPECT_EQ(request.path, "/v1/models");
    EXPECT_EQ(request.header("authorization"), "Bearer sk-1");
    EXPECT_EQ(request.header("api-key"), "");
}

// Statuses 404, 405 and 501 count as an empty list, not as a failure, while 401 and 403 set the
// auth flag. In the 503 case the body is 198 + 3 = 201 bytes, and the message must hold the 198
// letters and no part of the three-byte character at the end.
TEST(ApiClient, TheModelListMapsEveryStatus) {
    const struct {
        int status;
        std::string body;
        // An empty list here means success without models; nullopt means the call must fail with
        // the message and flag that follow.
        std::optional<QStringList> models;
        QString message;
        bool auth;
    } cases[] = {
        {200, R"({"models":[]})", QStringList{}, {}, false},
        {404, "", QStringList{}, {}, false},
        {405, "", QStringList{}, {}, false},
        {501, "", QStringList{}, {}, false},
        {401, "", std::nullopt, "API Key 无效或无权限 (HTTP 401) / invalid API key", true},
        {403, "", std::nullopt, "API Key 无效或无权限 (HTTP 403) / invalid API key", true},
        {500, "overloaded", std::nullopt, "HTTP 500 overloaded", false},
        {302, "moved", std::nullopt, "HTTP 302 moved", false}, // never followed
        {503, std::string(198, 'a') + "中", std::nullopt, "HTTP 503 " + QString(198, 'a'), false},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps the request count at the end of the loop to this case
        // alone.
        Fixture f;
        f.server.script("GET", "/v1/models",
                        {{.status = c.status,
                          .body = c.body,
                          .headers = {{"Location", "http://127.0.0.2:9/steal"}}}});
        auto result = f.list(f.endpoint(), "k", "deepseek");
        if (c.models) {
            ASSERT_TRUE(result.has_value()) << c.status;
            EXPECT_EQ(*result, *c.models);
        } else {
            const ApiError error = apiError(result);
            EXPECT_EQ(error.message, c.message) << c.status;
            EXPECT_EQ(error.auth, c.auth) << c.status;
        }
        // One request shows that no status in the table leads to a second try.
        EXPECT_EQ(f.server.requests().size(), 1u) << c.status;
    }
}

TEST(ApiClient, ABodyThatIsNotJsonFailsWithTheParserError) {
    Fixture f;
    f.server.script("GET", "/v1/models", {{.body = "<html>"}});
    EXPECT_FALSE(apiError(f.list(f.endpoint(), std::nullopt, "local")).message.isEmpty());
}

// Without a scheme the text parses as a relative path, so there is no host to connect to. The
// message repeats the input as typed, which leaves nothing after the colon when it is empty.
TEST(ApiClient, EndpointsWithoutSchemeOrHostAreRefusedBeforeAnyRequest) {
    Fixture f;
    EXPECT_EQ(apiError(f.list("api.example.com/v1", "k", "openai")).message,
              "无效的地址 / invalid endpoint URL: api.example.com/v1");
    EXPECT_EQ(apiError(f.list("", "k", "openai")).message, "无效的地址 / invalid endpoint URL: ");
    EXPECT_TRUE(f.server.requests().empty());
}

// Both the model list and the test request must refuse before sending. The refusal is an ApiError,
// and its text must not repeat the key, since messages can end up on screen or in a log.
TEST(ApiClient, AKeyIsNeverSentInClearToARemoteHost) {
    Fixture f;
    const ApiError error = apiError(f.list("http://api.example.com/v1", "sk-1", "openai"));
    EXPECT_TRUE(error.message.contains("plain http")) << error.message.toStdString();
    EXPECT_FALSE(error.message.contains("sk-1"));
    const ApiError ping = apiError(QCoro::waitFor(f.client.sendTestRequest(
        "http://api.example.com/v1", "sk-1", "m", AiProvider::find("openai"))));
    EXPECT_TRUE(ping.message.contains("plain http"));
}

// This service gets its own key header and version header and no bearer header. A missing key does
// not stop the request; the 401 then comes back as an auth error.
TEST(ApiClient, AnAnthropicEntrySendsItsHeadersEvenWithoutAKey) {
    Fixture f;
    f.server.script("POST", "/v1/messages", {{.status = 401}});
    const ApiError error = apiError(f.ping(std::nullopt, "anthropic"));
    EXPECT_TRUE(error.auth);
    const auto request = f.server.requests().at(0);
    EXPECT_EQ(request.header("x-api-key"), ""); // Qt leaves an empty header out
    EXPECT_EQ(request.header("anthropic-version"), "2026-10-21");
    EXPECT_EQ(request.header("authorization"), "");
    // The whole body can be compared as text because QJsonObject keeps its keys sorted.
    EXPECT_EQ(request.body,
              R"({"max_tokens":16,"messages":[{"content":"ping","role":"user"}],"model":"m1"})");
}

TEST(ApiClient, AzureGetsBothKeyHeaders) {
    Fixture f;
    f.server.script("POST", "/v1/chat/completions", {{.body = "{}"}});
    EXPECT_TRUE(f.ping("az-1", "azure").has_value());
    const auto request = f.server.requests().at(0);
    EXPECT_EQ(request.header("authorization"), "Bearer az-1");
    EXPECT_EQ(request.header("api-key"), "az-1");
    EXPECT_EQ(request.header("content-type"), "application/json");
}

// The two scripted replies are served in order. The 400 body names the parameter, which triggers
// the second request; that one carries the same limit of 5 under the other name.
TEST(ApiClient, ATokenParameterThatTheEndpointRejectsIsTriedOnceMoreUnderItsOldName) {
    Fixture f;
    f.server.script(
        "POST", "/v1/chat/completions",
        {{.status = 400, .body = R"({"error":"unknown max_completion_tokens"})"}, {.body = "{}"}});
    EXPECT_TRUE(f.ping("k", "deepseek").has_value());
    const auto requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].body.contains(R"("max_completion_tokens":5)"));
    EXPECT_TRUE(requests[1].body.contains(R"("max_tokens":5)"));
}

// A 400 that does not name the token parameter is final, hence the single request in each case.
// Unlike in the model list, 404 is an error here and names the model. The long body is 299 + 3 =
// 302 bytes, and its message ends after the 299 letters.
TEST(ApiClient, ATestRequestMapsItsFailures) {
    const struct {
        Reply reply;
        QString message;
        bool auth;
    } cases[] = {
        {{.status = 400, .body = "bad request"}, "HTTP 400 bad request", false},
        {{.status = 400, .body = std::string(299, 'x') + "\xe4\xb8\xad"},
         "HTTP 400 " + QString(299, 'x'),
         false},
        {{.status = 403}, "API Key 无效或无权限 (HTTP 403) / invalid API key", true},
        {{.status = 404}, "模型或端点不存在 (HTTP 404) / model or endpoint not found: m1", false},
        {{.status = 429, .body = "slow down"}, "HTTP 429 slow down", false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.server.script("POST", "/v1/chat/completions", {c.reply});
        const ApiError error = apiError(f.ping("k", "kimi"));
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.auth, c.auth);
        EXPECT_EQ(f.server.requests().size(), 1u);
    }
}

// The error text is longer than 300 bytes and has no closing quote or brace, so it is not valid
// JSON; the parameter name in it must still lead to the second request.
TEST(ApiClient, ACutCharacterDoesNotHideTheParameterRetry) {
    Fixture f;
    // "max_completion_tokens" inside the first 300 bytes, a Chinese character cut at 300.
    const std::string body = R"({"error":"max_completion_tokens 不支持)" + std::string(300, '!');
    f.server.script("POST", "/v1/chat/completions",
                    {{.status = 400, .body = body}, {.body = "{}"}});
    EXPECT_TRUE(f.ping("k", "glm").has_value());
    EXPECT_EQ(f.server.requests().size(), 2u);
}

TEST(ApiClient, AnUnansweredRequestTimesOutOnTheClock) {
    Fixture f;
    f.server.script("GET", "/v1/models", {{.body = "{}", .delay = std::chrono::milliseconds(800)}});
    // The 50 ms of real time let the request get under way before the fake clock jumps to its
    // limit. The reply is held back for 800 ms, so the limit comes first.
    QTimer::singleShot(50, [&] { f.clock->advance(ApiClient::kListTimeout); });
    auto result = f.list(f.endpoint(), "k", "local");
    ASSERT_FALSE(result.has_value());
    const auto* transport = std::get_if<TransportError>(&result.error());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->kind, TransportError::Kind::Timeout);
}

TEST(ApiClient, ARefusedConnectionIsATransportError) {
    Fixture f;
    const QString closed = "http://127.0.0.1:1/v1"; // nothing listens on port 1
    auto result = f.list(closed, std::nullopt, "local");
    ASSERT_FALSE(result.has_value());
    const auto* transport = std::get_if<TransportError>(&result.error());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->kind, TransportError::Kind::CannotConnect);
}

// Built without the fixture because the network manager has to go while the client and its request
// still exist. The task must then end with an error instead of waiting forever.
TEST(ApiClient, ARequestEndsWhenItsNetworkManagerGoes) {
    pelnor::test::FakeHttpServer server;
    server.script("GET", "/v1/models", {{.body = "{}", .delay = std::chrono::milliseconds(500)}});
    auto network = std::make_unique<QNetworkAccessManager>();
    ApiClient client(*network, std::make_shared<pelnor::test::FakeClock>());
    auto task = client.listModels(QString::fromStdString(server.url()) + "/v1", "k",
                                  AiProvider::find("local"));
    // The manager may go only once the request has reached the server; otherwise the test would
    // not cover a request in flight.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return !server.requests().empty(); }));
    network.reset();
    // Checked before waitFor, which would block if the task never ended.
    ASSERT_TRUE(pelnor::test::waitUntil([&] { return task.isReady(); }));
    const auto result = QCoro::waitFor(std::move(task));
    ASSERT_FALSE(result.has_value());
    const auto* transport = std::get_if<TransportError>(&result.error());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->kind, TransportError::Kind::Other);
}

// An incomplete character at the end is cut off and the rest kept, but a byte that is invalid in
// the middle makes the whole result empty.
TEST(ApiClient, Utf8PrefixDropsOnlyACutCharacter) {
    EXPECT_EQ(ApiClient::utf8Prefix("abc"), "abc");
    EXPECT_EQ(ApiClient::utf8Prefix("ab\xe4\xb8"), "ab");
    EXPECT_EQ(ApiClient::utf8Prefix("ab\xe4\xb8\xad"), "ab中");
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape.
    EXPECT_EQ(ApiClient::utf8Prefix("a\xff"
                                    "b"),
              "");
    EXPECT_EQ(ApiClient::utf8Prefix(""), "");
}

} // namespace
} // namespace corvela
