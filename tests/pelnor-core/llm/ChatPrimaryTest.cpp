/*
 * Runs a real client's chat calls against a scripted local HTTP server and checks what came back,
 * what was sent and what was logged. Most of it is one table: a row's replies are scripted, the
 * client makes its call, each recorded body is reduced to a few words, and outcome, bodies and log
 * lines are compared with the row. The single tests after the table cover exact body text, cache
 * marks, time-outs, unreachable hosts and concurrent calls. The log is shared by the whole
 * process, so a test that reads it clears it just before its call.
 */
#include "CoreLog.h"
#include "LlmTestSupport.h"

#include <gtest/gtest.h>

namespace pelnor::test {
namespace {

using Reply = FakeHttpServer::Reply;
using nlohmann::json;

// The double braces around "message" make an object, giving {"error":{"message":"..."}}. With a
// single pair the json library would build the array ["message", "..."] instead, and the client
// would find no message in it.
Reply error_400(const std::string& message) {
    return json_reply(400, json{{"error", {{"message", message}}}}.dump());
}

// A reply cut off before its body ends: a transport failure on the client's side.
Reply broken() {
    return cut_off({"{\"choices\":"}, "application/json");
}

// What a body asks for, in a few words: "effort=low limit=max_completion_tokens".
std::string shape(const json& body) {
    // The dash stands for an absent key, so a body that leaves the effort out differs from one
    // that sends some value.
    std::string effort =
        body.contains("reasoning_effort") ? body["reasoning_effort"].get<std::string>() : "-";
    // The newer name is looked for first, so a body that carried both limits would be reported by
    // max_completion_tokens alone.
    std::string limit = body.contains("max_completion_tokens") ? "max_completion_tokens"
                        : body.contains("max_tokens")          ? "max_tokens"
                                                               : "-";
    std::string text = "effort=" + effort + " limit=" + limit;
    // Only a Messages API body has a top-level "system"; chat completions put the system text
    // inside "messages" and so end after the limit. An anthropic body with its effort setting
    // reads "effort=- limit=max_tokens output_config", and one without it ends in "plain".
    if (body.contains("system")) {
        text += body.contains("output_config") ? " output_config" : " plain";
    }
    return text;
}

// Expected log lines; one ending in "*" matches any line that begins with the rest.
void expect_lines(const std::vector<std::string>& actual,
                  const std::vector<std::string>& expected) {
    // A wrong count ends this helper before the loop can index past the shorter list, and prints
    // every actual line. It returns from the helper only, so the calling test goes on to its next
    // check.
    ASSERT_EQ(actual.size(), expected.size()) << ::testing::PrintToString(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The star is cut off before comparing: "network error: *" accepts any line that starts
        // with "network error: ". It serves texts whose tail comes from the transport and is not
        // fixed here.
        if (expected[i].ends_with('*')) {
            EXPECT_TRUE(actual[i].starts_with(expected[i].substr(0, expected[i].size() - 1)))
                << actual[i];
        } else {
            EXPECT_EQ(actual[i], expected[i]);
        }
    }
}

// One row of the table: how the client is set up, what the server replies, and everything that
// must be seen afterwards. Rows are filled by position, so a new field belongs at the end with a
// default, or every row has to change.
struct ExchangeCase {
    const char* name;
    // An empty provider means the chat completions endpoint; "anthropic" means the Messages
    // endpoint, with its own reply format.
    std::string provider;
    // Written into the config as it stands; when empty, chat completions bodies carry no
    // reasoning_effort.
    std::string effort;
    // Played in order, one for each send. When the client sends more often than there are replies,
    // the last one is repeated: "two network failures" lists one broken reply but expects two
    // bodies.
    std::vector<Reply> replies;
    // The shape of every body sent, in order.
    std::vector<std::string> sent;
    // "ok: {answer}" or the error's display text (a trailing "*" matches a prefix).
    std::string outcome;
    // The complete list of WARN lines in order. An empty list means that no warning may appear,
    // because the counts are compared too.
    std::vector<std::string> warnings;
    // The complete list of INFO lines, under the same rule. Rows that leave it out assert that
    // nothing was logged at that level.
    std::vector<std::string> infos = {};
    // The shape of the first body of the client's next request: what it learned.
    std::string next = "";
};

// The blanks and the line break around the text are there to be trimmed: rows that use this reply
// expect exactly "the answer". These constants have to stay above the table, which copies them
// while the file's globals are initialised in order of definition.
const std::string kOk = completion("  the answer \n");
const std::string kMct = "effort=- limit=max_completion_tokens";
const std::string kMt = "effort=- limit=max_tokens";
const std::string kNoLimit = "effort=- limit=-";
// Two text blocks with a thinking block between them. The answer joins the text and skips the
// thinking: "Hel" + "lo" gives "Hello".
const std::string kAnthropicOk =
    R"({"content":[{"type":"text","text":"Hel"},)"
    R"({"type":"thinking","thinking":"hm"},{"type":"text","text":"lo"}]})";
// Longer than the 160 characters kept for other status errors, so the row that uses it shows that
// the message of a 400 is not cut.
const std::string k300(300, 'x');

// A 400 that names a parameter makes the client change that parameter and send again; a transport
// failure or a 5xx sends the same body once more. The two do not use each other up. In the row
// with six sends, effort goes from high to minimal, then is left out, then the limit is renamed,
// then the cut-off reply repeats that body, then the limit is dropped, and the sixth body is
// answered. Any other 400, like a 401 or 418, ends the call after one send.
const ExchangeCase kExchangeCases[] = {
    {"completion tokens renamed",
     "",
     "",
     {error_400("Unsupported parameter: 'max_completion_tokens'"), json_reply(200, kOk)},
     {kMct, kMt},
     "ok: the answer",
     {"[llm] max_completion_tokens rejected, sending max_tokens"},
     {},
     kMt},
    {"limit too large is dropped",
     "",
     "",
     {error_400("max_tokens is too large: 16000 > 8192"), json_reply(200, kOk)},
     {kMct, kNoLimit},
     "ok: the answer",
     {"[llm] 16000: output tokens rejected, leaving the limit to the endpoint"},
     {},
     kNoLimit},
    {"every effort rejected",
     "",
     "high",
     {error_400("Reasoning_effort 'high' is not supported"),
      error_400("unsupported value for reasoning_effort"), json_reply(200, kOk)},
     {"effort=high limit=max_completion_tokens", "effort=minimal limit=max_completion_tokens",
      kMct},
     "ok: the answer",
     {"[llm] reasoning_effort 'high' rejected, falling back to minimal",
      "[llm] reasoning_effort rejected, omitting it"},
     {},
     kMct},
    {"unsupported token parameter takes the effort step first",
     "",
     "low",
     {error_400("Unsupported parameter: 'max_completion_tokens'"),
      error_400("Unsupported parameter: 'max_completion_tokens'"),
      error_400("Unsupported parameter: 'max_completion_tokens'"), json_reply(200, kOk)},
     {"effort=low limit=max_completion_tokens", "effort=minimal limit=max_completion_tokens", kMct,
      kMt},
     "ok: the answer",
     {"[llm] reasoning_effort 'low' rejected, falling back to minimal",
      "[llm] reasoning_effort rejected, omitting it",
      "[llm] max_completion_tokens rejected, sending max_tokens"},
     {},
     kMt},
    {"six sends: four fall-backs and a network failure",
     "",
     "high",
     {error_400("reasoning_effort not allowed"), error_400("reasoning_effort not allowed"),
      error_400("Unrecognized request argument: max_completion_tokens"), broken(),
      error_400("max_tokens: unsupported here"), json_reply(200, kOk)},
     {"effort=high limit=max_completion_tokens", "effort=minimal limit=max_completion_tokens", kMct,
      kMt, kMt, kNoLimit},
     "ok: the answer",
     {"[llm] reasoning_effort 'high' rejected, falling back to minimal",
      "[llm] reasoning_effort rejected, omitting it",
      "[llm] max_completion_tokens rejected, sending max_tokens",
      "[llm] network error, retrying once: network error: *",
      "[llm] 16000: output tokens rejected, leaving the limit to the endpoint"},
     {},
     kNoLimit},
    {"unrelated 400 fails at once",
     "",
     "low",
     {error_400("Model Not Found")},
     {"effort=low limit=max_completion_tokens"},
     "api error: 400: Model Not Found",
     {}},
    {"400 without an error member",
     "",
     "",
     {json_reply(400, "{}")},
     {kMct},
     "api error: 400: bad request",
     {}},
    {"400 message is given whole",
     "",
     "",
     {error_400(k300)},
     {kMct},
     "api error: 400: " + k300,
     {}},
    {"one network failure, then an answer",
     "",
     "",
     {broken(), json_reply(200, kOk)},
     {kMct, kMct},
     "ok: the answer",
     {"[llm] network error, retrying once: network error: *"}},
    {"two network failures",
     "",
     "",
     {broken()},
     {kMct, kMct},
     "network error: *",
     {"[llm] network error, retrying once: network error: *"}},
    {"503 then an answer",
     "",
     "",
     {json_reply(503, "{}"), json_reply(200, kOk)},
     {kMct, kMct},
     "ok: the answer",
     {}},
    {"503 twice gives the status error",
     "",
     "",
     {json_reply(503, R"({"error":{"message":"overloaded"}})")},
     {kMct, kMct},
     "api error: 503 server error / 服务端错误: overloaded",
     {}},
    {"502 that is not JSON",
     "",
     "",
     {json_reply(502, "<html>Bad Gateway</html>")},
     {kMct, kMct},
     "api error: 502 server error / 服务端错误: ",
     {}},
    {"status without a hint",
     "",
     "",
     {json_reply(418, R"({"error":{"message":"teapot"}})")},
     {kMct},
     "api error: 418 : teapot",
     {}},
    {"status error text is cut to 160 characters",
     "",
     "",
     {json_reply(401, json{{"error", {{"message", std::string(300, 'e')}}}}.dump())},
     {kMct},
     "api error: 401 API key invalid / 无效: " + std::string(160, 'e'),
     {}},
    {"blank content is empty",
     "",
     "",
     {json_reply(200, R"({"choices":[{"message":{"content":" \n\n "},"finish_reason":"stop"}]})")},
     {kMct},
     "api error: empty response (finish_reason=stop, reasoning chars=0)",
     {"[llm] empty content from test-model (finish_reason=stop, reasoning chars=0, usage=null)"}},
    {"only reasoning",
     "",
     "",
     {json_reply(
         200, R"({"choices":[{"message":{"content":null,"reasoning_content":"想一想"},)"
              R"("finish_reason":"length"}],"usage":{"total_tokens":9,"completion_tokens":5}})")},
     {kMct},
     "api error: empty response (finish_reason=length, reasoning chars=3)",
     {"[llm] empty content from test-model (finish_reason=length, reasoning chars=3, "
      R"(usage={"completion_tokens":5,"total_tokens":9}))"}},
    {"a success that is not JSON",
     "",
     "",
     {json_reply(200, "hello")},
     {kMct},
     "api error: empty response (finish_reason=, reasoning chars=0)",
     {"[llm] empty content from test-model (finish_reason=, reasoning chars=0, usage=null)"}},
    {"a success that carries an error keeps its message",
     "",
     "",
     {json_reply(200, R"({"error":{"message":"model is loading","code":503}})")},
     {kMct},
     "api error: model is loading",
     {}},
    {"a success that carries an error without a message",
     "",
     "",
     {json_reply(200, R"({"error":{"code":"quota"},"choices":[]})")},
     {kMct},
     R"(api error: {"code":"quota"})",
     {}},

    {"anthropic text blocks",
     "anthropic",
     "",
     {json_reply(200, kAnthropicOk)},
     {"effort=- limit=max_tokens output_config"},
     "ok: Hello",
     {}},
    {"anthropic drops output_config",
     "anthropic",
     "",
     {error_400("output_config: Extra inputs are not permitted"), json_reply(200, kAnthropicOk)},
     {"effort=- limit=max_tokens output_config", "effort=- limit=max_tokens plain"},
     "ok: Hello",
     {},
     {},
     "effort=- limit=max_tokens plain"},
    {"anthropic 400 keeps the case of its message",
     "anthropic",
     "",
     {error_400("Output_Config is wrong")},
     {"effort=- limit=max_tokens output_config"},
     "api error: 400: Output_Config is wrong",
     {}},
    {"anthropic retries a network failure silently",
     "anthropic",
     "",
     {broken(), json_reply(200, kAnthropicOk)},
     {"effort=- limit=max_tokens output_config", "effort=- limit=max_tokens output_config"},
     "ok: Hello",
     {}},
    {"anthropic refusal",
     "anthropic",
     "",
     {json_reply(200, R"({"stop_reason":"refusal"})")},
     {"effort=- limit=max_tokens output_config"},
     "refused: Claude refused: declined by the model",
     {}},
    {"anthropic refusal with its explanation",
     "anthropic",
     "",
     {json_reply(200, R"({"stop_reason":"refusal","stop_details":{"explanation":"policy"}})")},
     {"effort=- limit=max_tokens output_config"},
     "refused: Claude refused: policy",
     {}},
    {"anthropic without text",
     "anthropic",
     "",
     {json_reply(200, R"({"content":[{"type":"thinking","thinking":"x"},{"type":"tool_use"}],)"
                      R"("stop_reason":"max_tokens","usage":{"output_tokens":7}})")},
     {"effort=- limit=max_tokens output_config"},
     "api error: empty response (stop_reason=max_tokens)",
     {"[llm] no text from test-model (stop_reason=max_tokens, blocks=thinking+tool_use, output "
      "tokens=7)"}},
    {"anthropic empty reply",
     "anthropic",
     "",
     {json_reply(200, "{}")},
     {"effort=- limit=max_tokens output_config"},
     "api error: empty response (stop_reason=?)",
     {"[llm] no text from test-model (stop_reason=?, blocks=, output tokens=0)"}},
    {"anthropic success that carries an error",
     "anthropic",
     "",
     {json_reply(200, R"({"error":"upstream timed out"})")},
     {"effort=- limit=max_tokens output_config"},
     "api error: upstream timed out",
     {}},
    {"anthropic cache tokens",
     "anthropic",
     "",
     {json_reply(
         200,
         R"({"content":[{"type":"text","text":"ok"}],"usage":{"input_tokens":5,)"
         R"("output_tokens":2,"cache_read_input_tokens":1200,"cache_creation_input_tokens":-3}})")},
     {"effort=- limit=max_tokens output_config"},
     "ok: ok",
     {},
     {"[llm] tokens: 1200 read from the cache, 0 written to it, 5 more input, 2 output"}},
};

// Carries no state of its own: each row runs as a separate test with a fresh server and client, so
// nothing learned in one row reaches the next.
class ChatExchange : public ::testing::TestWithParam<ExchangeCase> {};

// The order matters: the replies are scripted before the client sends, and the outcome is awaited
// before requests and log are read, since both are complete only then.
TEST_P(ChatExchange, SendsAdaptsAndAnswers) {
    const ExchangeCase& c = GetParam();
    FakeHttpServer server;
    // Replies are bound to a method and a path, so this has to be the endpoint that the client
    // derives from the same provider.
    std::string path = c.provider == "anthropic" ? "/v1/messages" : "/v1/chat/completions";
    server.script("POST", path, c.replies);
    LlmConfig cfg = config_for(server, c.provider);
    cfg.reasoningEffort = c.effort;
    auto client = LlmClient::create(cfg);
    // Cleared after the client is built, so that only lines written during the call below are
    // compared.
    CoreLog::clear();

    // The last argument is the time-out in seconds; 0 gives none, and the one in the config
    // applies.
    auto result = await(client->chat_primary("sys", "hi", 0));
    // A success and a failure become one string, so a single column covers both. An error's
    // display text begins with its kind, such as "api error: " or "network error: ", and cannot be
    // mistaken for "ok: ".
    std::string outcome = result ? "ok: " + *result : result.error().display();
    expect_lines({outcome}, {c.outcome});
    std::vector<std::string> sent;
    for (const auto& request : server.requests()) {
        sent.push_back(shape(body_of(request)));
    }
    // Count and order both have to match, so a missing retry fails the row just as an extra send
    // does.
    EXPECT_EQ(sent, c.sent);
    expect_lines(CoreLog::lines("WARN"), c.warnings);
    expect_lines(CoreLog::lines("INFO"), c.infos);

    // The same client is asked again, to show that it remembers what the endpoint rejected. After
    // max_completion_tokens was refused once, the next request starts with max_tokens and does not
    // go through the rejection again.
    if (!c.next.empty()) {
        // Forgets the first call's requests, so that index 0 below is the first body of the second
        // call.
        server.clear_requests();
        server.script("POST", path, {json_reply(200, c.provider.empty() ? kOk : kAnthropicOk)});
        ASSERT_TRUE(await(client->chat_primary("sys", "again", 0)).has_value());
        // Exactly one send: with the learned settings there is nothing left to adapt.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(shape(body_of(server.requests()[0])), c.next);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChatExchange, ::testing::ValuesIn(kExchangeCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "503 then an answer" becomes "503_then_an_answer". The
                             // names must also be unique, so two rows may not differ in
                             // punctuation alone.
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Compares the raw text rather than parsed JSON, because parsing would hide the order of the keys.
// It also pins two details: an empty system prompt is still sent as a message, and the limit is
// 16000 under either name.
TEST(ChatPrimary, BodiesCarryTheirKeysInAscendingOrder) {
    FakeHttpServer server;
    // One handler serves both endpoints and picks the reply format by path. The first call is
    // awaited before the second starts, so the chat completions body is requests[0].
    server.fallback([](const FakeHttpServer::Request& request) {
        return request.path.ends_with("/messages") ? json_reply(200, kAnthropicOk)
                                                   : json_reply(200, kOk);
    });
    LlmConfig cfg = config_for(server);
    cfg.reasoningEffort = "low";
    ASSERT_TRUE(await(LlmClient::create(cfg)->chat_primary("", "你好", 0)).has_value());
    ASSERT_TRUE(
        await(LlmClient::create(config_for(server, "anthropic"))->chat_primary("sys", "hi", 0))
            .has_value());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(
        requests[0].body,
        R"({"max_completion_tokens":16000,"messages":[{"content":"","role":"system"},)"
        R"({"content":"你好","role":"user"}],"model":"test-model","reasoning_effort":"low"})");
    EXPECT_EQ(requests[1].body,
              R"({"max_tokens":16000,"messages":[{"content":"hi","role":"user"}],)"
              R"("model":"test-model","output_config":{"effort":"low"},"system":"sys"})");
}

// Takes prepared blocks through the whole call: they become the content of the first message
// unchanged, and the answer is read as for a plain prompt. Of two blocks only the first is marked,
// as it is both the prefix and the next to last.
TEST(ChatPrimary, AgentBlocksGoToTheMessagesApi) {
    FakeHttpServer server;
    server.script("POST", "/v1/messages", {json_reply(200, kAnthropicOk)});
    auto client = LlmClient::create(config_for(server, "anthropic"));
    auto answer = await(client->chat_anthropic("sys", anthropic_blocks({"a", "b"}), 0));
    EXPECT_EQ(answer.value(), "Hello");
    EXPECT_EQ(body_of(server.requests().at(0))["messages"][0]["content"],
              json::parse(R"([{"cache_control":{"type":"ephemeral"},"text":"a","type":"text"},)"
                          R"({"text":"b","type":"text"}])"));
}

// Empty parts are dropped first; then the first block and the next-to-last one are marked. {"A",
// "", "B", "C"} leaves A, B and C, with marks on A and B. With two blocks both marks fall on the
// first, and a single block gets none. A mark lets the endpoint cache everything up to and
// including that block.
TEST(ChatPrimary, AnthropicBlocksMarkThePrefixAndTheNextToLast) {
    auto marked = [](const json& blocks) {
        std::string out;
        for (const auto& block : blocks) {
            // Writes a star after the text of a marked block, so a whole list can be compared as
            // one short string.
            out += block["text"].get<std::string>() + (block.contains("cache_control") ? "*" : "");
            EXPECT_EQ(block["type"], "text");
        }
        return out;
    };
    EXPECT_EQ(marked(anthropic_blocks({"A", "", "B", "C"})), "A*B*C");
    EXPECT_EQ(marked(anthropic_blocks({"A", "B"})), "A*B");
    EXPECT_EQ(marked(anthropic_blocks({"A"})), "A");
    // With nothing to send the result is an empty array and not null, which a default json value
    // would be.
    EXPECT_EQ(anthropic_blocks({}), json::array());
    EXPECT_EQ(anthropic_blocks({"", ""}), json::array());
    // Of four blocks, index 2 is the next to last.
    EXPECT_EQ(anthropic_blocks({"A", "B", "C", "D"})[2]["cache_control"]["type"], "ephemeral");
}

// Switching the provider off is enough to stop the call before anything is sent, with the same
// message for both providers. The server has no script and only proves that no request arrived.
TEST(ChatPrimary, UnusableProviderFailsWithoutARequest) {
    FakeHttpServer server;
    LlmConfig cfg = config_for(server);
    cfg.enabled = false;
    for (std::string provider : {"", "anthropic"}) {
        cfg.provider = provider;
        auto result = await(LlmClient::create(cfg)->chat_primary("s", "u", 0));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().display(), "unavailable: API key not set");
    }
    EXPECT_TRUE(server.requests().empty());
}

// Uses a port on which nothing listens, so there is no server whose requests could be counted; the
// single warning is the evidence of the retry. The message gives the host without port or path.
TEST(ChatPrimary, ConnectionFailureNamesTheHostAndIsRetriedOnce) {
    LlmConfig cfg{.baseUrl = "http://127.0.0.1:" + std::to_string(closed_port()) + "/v1",
                  .apiKey = "sk",
                  .model = "m",
                  .timeoutSecs = 5,
                  .enabled = true};
    CoreLog::clear();
    auto result = await(LlmClient::create(cfg)->chat_primary("s", "u", 0));
    ASSERT_FALSE(result.has_value());
    const std::string expected = "network error: cannot connect to 127.0.0.1 (network / endpoint?)";
    EXPECT_EQ(result.error().display(), expected);
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{"[llm] network error, retrying once: " + expected});
}

// The configured time-out applies when the call gives none, and is never under a second.
TEST(ChatPrimary, TimeOutsAreAtLeastOneSecond) {
    FakeHttpServer server;
    // The delays sit on either side of the one-second floor. 300 ms is longer than the configured
    // 0.2 s, so the first call succeeds only because the limit is raised to 1 s; 1300 ms is too
    // long even then.
    server.script("POST", "/v1/chat/completions",
                  {Reply{.body = kOk, .delay = std::chrono::milliseconds(300)},
                   Reply{.body = kOk, .delay = std::chrono::milliseconds(1300)}});
    LlmConfig cfg = config_for(server);
    cfg.timeoutSecs = 0.2;
    auto client = LlmClient::create(cfg);
    EXPECT_EQ(await(client->chat_primary("s", "u", 0)).value(), "the answer");
    // A negative time-out counts as none given, just like 0, and ends at the same one second.
    auto late = await(client->chat_primary("s", "u", -1));
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().display(), "network error: timeout after 1s (127.0.0.1)");
    // One request for the first call and two for the second: a time-out is a network failure and
    // is retried once, and the repeated last reply is late again.
    EXPECT_EQ(server.requests().size(), 3u);
}

// One client, many requests at once: each gets its own answer over the pooled connections.
TEST(ChatPrimary, ConcurrentRequestsEachGetTheirOwnAnswer) {
    FakeHttpServer server;
    // Echoes the question back as the answer. Index 1 is the user message, as index 0 holds the
    // system prompt.
    server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request& request) {
        return json_reply(200, completion(body_of(request)["messages"][1]["content"]));
    });
    auto client = LlmClient::create(config_for(server));
    // All 24 calls are started before the first is awaited, so they overlap. Replies may arrive in
    // any order, but future i must hold "question i"; a mix-up between connections would show as a
    // wrong number.
    std::vector<Future<std::string>> answers;
    for (int i = 0; i < 24; ++i) {
        answers.push_back(client->chat_primary("s", "question " + std::to_string(i), 0));
    }
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(await(answers[i]).value(), "question " + std::to_string(i));
    }
}

} // namespace
} // namespace pelnor::test
