/*
 * Tests streamed chat answers at two levels. The table feeds raw blocks straight into a
 * StreamReader and compares the sink's events, the error and the joined answer. The other tests
 * run an LlmClient against a fake HTTP server and follow a failed stream to the plain request and,
 * where one is set, to the fallback backend. Tests that compare warnings clear CoreLog first,
 * since its lines would otherwise include those of earlier work.
 */
#include "CoreLog.h"
#include "LlmTestSupport.h"
#include "llm/StreamReader.h"

#include <gtest/gtest.h>

#include <atomic>

namespace pelnor::test {
namespace {

using namespace std::chrono_literals;
using Event = RecordingSink::Event;
using Reply = FakeHttpServer::Reply;
using nlohmann::json;

// The line ending is a parameter because the reader works on complete lines: "\r\n" tests the
// other ending and "" leaves the line unfinished.
std::string data_line(const json& event, const char* end = "\n") {
    return "data: " + event.dump() + end;
}
std::string delta(const std::string& content, const char* end = "\n") {
    return data_line({{"choices", {{{"delta", {{"content", content}}}}}}}, end);
}
std::string thinking(const std::string& text) {
    return data_line({{"choices", {{{"delta", {{"reasoning_content", text}}}}}}});
}
std::string text_delta(const std::string& text) {
    return data_line({{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "text_delta"}, {"text", text}}}});
}
std::string thinking_delta(const std::string& text) {
    return data_line({{"type", "content_block_delta"},
                      {"index", 0},
                      {"delta", {{"type", "thinking_delta"}, {"thinking", text}}}});
}
// The newline is a separate ordinary literal, since \n inside a raw string would be a backslash
// and an n.
const std::string kOverloaded =
    R"(data: {"type":"error","error":{"type":"overloaded_error","message":"overloaded"}})"
    "\n";

Event text(std::string t) {
    return {false, std::move(t)};
}
// The count fills both halves of the message through the repeated {0}. The wording has to match
// the reader's exactly, as events are compared whole.
Event status(std::size_t n) {
    return {true, std::format("模型思考中，{0} 字 / thinking, {0} chars", n)};
}

// One row of the reader table. Each block is one feed() call, so the block borders are part of the
// test. An empty error means that no feed may fail.
struct ReaderCase {
    const char* name;
    std::vector<std::string> blocks;
    std::vector<Event> events;
    std::string error = "";
};

// Cuts after the first byte of the character: "中" is three bytes in UTF-8, so one goes in the
// first block and two in the second. The character must occur in the line; otherwise npos + 1
// wraps to 0 and the first block is empty.
std::vector<std::string> split_inside(const std::string& line, const std::string& at) {
    std::size_t cut = line.find(at) + 1; // inside the character's bytes
    return {line.substr(0, cut), line.substr(cut)};
}

// Makes 13 × 50 = 650 characters of thinking. The sixth block reaches 300 and the twelfth 600,
// while the last 50 stay below the next status.
std::vector<std::string> thirteen_thoughts_then_answer() {
    std::vector<std::string> blocks(13, thinking(std::string(50, 't')));
    blocks.push_back(delta("x"));
    blocks.push_back(delta("y"));
    return blocks;
}

// Several rows depend on exact borders. In the unfinished row, "b" has no newline and so never
// reaches the sink. In the Anthropic row, 299 letters and one "思" make 300, which shows that
// characters are counted and not bytes. The rows with "never" put a good piece after the error to
// show that nothing follows a failure. Valid JSON of the wrong shape, such as 42, is skipped like
// text that does not parse.
const ReaderCase kReaderCases[] = {
    {"crlf lines", {delta("Hel", "\r\n"), delta("lo", "\r\n")}, {text("Hel"), text("lo")}},
    {"split character", split_inside(delta("中文"), "中"), {text("中文")}},
    {"lines that are not data",
     {"event: message\n", ": keep-alive\n", "\n", "data:\n", "data: [DONE]\n", "data: not json\n",
      "data: {\"choices\":[]}\n", "data: {\"choices\":[{\"delta\":{\"content\":\"\"}}]}\n",
      "date: {}\n", "data: 42\n", delta("after")},
     {text("after")}},
    {"unfinished last line", {delta("a"), delta("b", "")}, {text("a")}},
    {"thinking status every 300 characters",
     thirteen_thoughts_then_answer(),
     {status(300), status(600), text("x"), text("y")}},
    {"anthropic events",
     {"event: message_start\ndata: {\"type\":\"message_start\"}\n\n",
      thinking_delta(std::string(299, 'h')), thinking_delta("思"), text_delta("Hi"),
      "event: ping\ndata: {\"type\":\"ping\"}\n", text_delta(" there"),
      "data: {\"type\":\"message_stop\"}\n"},
     {status(300), text("Hi"), text(" there")}},
    {"answer before thinking in one event",
     {data_line(
         {{"choices",
           {{{"delta", {{"content", "a"}, {"reasoning_content", std::string(300, 'r')}}}}}}})},
     {text("a"), status(300)}},
    {"error event",
     {delta("one"), delta("two"), kOverloaded, delta("never")},
     {text("one"), text("two")},
     "api error: overloaded"},
    {"error event without a message",
     {"data: {\"type\":\"error\"}\n"},
     {},
     "api error: stream error"},
    {"openai error object mid-stream",
     {delta("one"),
      R"(data: {"error":{"message":"quota exceeded","type":"insufficient_quota"}})"
      "\n",
      delta("never")},
     {text("one")},
     "api error: quota exceeded"},
    {"a null error member is no error",
     {R"(data: {"choices":[{"delta":{"content":"a"}}],"error":null})"
      "\n"},
     {text("a")}},
    {"all in one block",
     {delta("a") + "\n\n" + delta("b") + "data: [DONE]\n"},
     {text("a"), text("b")}},
};

class Reader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(Reader, CutsLinesAndHandsOnPieces) {
    const ReaderCase& c = GetParam();
    RecordingSink sink;
    llm::StreamReader reader(&sink);
    std::string error;
    std::string joined;
    for (const auto& block : c.blocks) {
        // A returned value is the failure, and the loop stops there, so later blocks of the row
        // are not fed.
        if (auto failure = reader.feed(block)) {
            error = failure->display();
            break;
        }
    }
    EXPECT_EQ(sink.events(), c.events);
    EXPECT_EQ(error, c.error);
    for (const auto& event : c.events) {
        if (!event.status) {
            joined += event.text;
        }
    }
    // Holds for the error rows too: after "one", "two" and the overload, the answer is still
    // "onetwo". Status events do not count towards it.
    EXPECT_EQ(reader.answer(), joined);
}

INSTANTIATE_TEST_SUITE_P(Table, Reader, ::testing::ValuesIn(kReaderCases), [](const auto& info) {
    // GoogleTest accepts letters, digits and underscores in these names, so "crlf lines" becomes
    // "crlf_lines". Row names must still differ after the replacement.
    std::string name = info.param.name;
    for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

Reply sse(std::vector<std::string> chunks) {
    return Reply{.contentType = "text/event-stream", .chunks = std::move(chunks)};
}

// Looks for the key and not its value, because a plain request leaves "stream" out. The body must
// be valid JSON, or the parse throws.
bool streamed(const FakeHttpServer::Request& request) {
    return body_of(request).contains("stream");
}

TEST(Streaming, PiecesReachTheSinkBeforeTheServerSendsTheLast) {
    Promise<void> twoPieces;
    std::atomic<bool> heldUntilSeen{false};
    auto sink = std::make_shared<RecordingSink>();
    std::atomic<int> pieces{0};
    // The equality test completes the promise once, on the second piece, even if more pieces
    // follow.
    sink->on_each_text([&](const std::string&) {
        if (++pieces == 2) {
            twoPieces.set({});
        }
    });
    FakeHttpServer server;
    auto split = split_inside(delta(" 世界 ", "\r\n"), "世");
    Reply reply = sse({delta(" Hello,", "\r\n"), split[0], split[1], "data: [DONE]\r\n"});
    // Index 0 is the first piece, 1 and 2 are the halves of the second, and 3 is [DONE]. The
    // server holds back index 3 until the sink has both pieces. A client that gathered the whole
    // body first would let the wait run out and leave heldUntilSeen false.
    reply.beforeChunk = [&](std::size_t index) {
        if (index == 3) {
            heldUntilSeen = twoPieces.future().wait_for(10s);
        }
        return true;
    };
    server.script("POST", "/v1/chat/completions", {reply});

    auto client = LlmClient::create(config_for(server));
    CoreLog::clear();
    auto answer = await(client->chat_streamed("sys", "hi", 0, sink));
    // The final answer is trimmed at both ends, while the sink gets its pieces with their spaces.
    EXPECT_EQ(answer.value(), "Hello, 世界");
    EXPECT_TRUE(heldUntilSeen);
    EXPECT_EQ(sink->texts(), (std::vector<std::string>{" Hello,", " 世界 "}));
    EXPECT_TRUE(CoreLog::lines("WARN").empty());
    ASSERT_EQ(server.requests().size(), 1u);
    // nlohmann::json sorts object keys by default, so the body can be compared as one string.
    EXPECT_EQ(server.requests()[0].body,
              R"({"max_completion_tokens":16000,"messages":[{"content":"sys","role":"system"},)"
              R"({"content":"hi","role":"user"}],"model":"test-model","stream":true})");
}

// Serves the stream and the plain request on the same path, told apart by the "stream" key. No
// fallback backend is set by run(), so a failure of both requests comes back to the test.
struct Fallback : ::testing::Test {
    FakeHttpServer server;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();

    // Streams with `stream`; answers a plain request with "plain answer".
    void serve(Reply stream) {
        // Captures the reply by value, because the parameter is gone by the time a request
        // arrives.
        server.on("POST", "/v1/chat/completions", [stream](const FakeHttpServer::Request& r) {
            return streamed(r) ? stream : json_reply(200, completion("plain answer"));
        });
    }
    std::expected<std::string, CoreError> run(LlmConfig cfg) {
        CoreLog::clear();
        // The temporary client lives to the end of the full expression, and so until await has
        // returned.
        return await(LlmClient::create(std::move(cfg))->run_stream_chat_task("s", "u", 0, sink));
    }
};

TEST_F(Fallback, AnErrorEventMidStreamGivesThePlainAnswerWhole) {
    serve(sse({delta("one"), delta("two"), kOverloaded}));
    EXPECT_EQ(run(config_for(server)).value(), "plain answer");
    // Pieces already handed on are not taken back. The plain answer follows as one more piece, and
    // the returned value holds that answer alone.
    EXPECT_EQ(sink->texts(), (std::vector<std::string>{"one", "two", "plain answer"}));
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{
                  "[llm] stream failed (api error: overloaded); plain request instead"});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(streamed(requests[1]));
}

// The partial text must not become the answer: the plain request answers instead.
TEST_F(Fallback, AnOpenAiErrorObjectMidStreamIsAFailure) {
    // The [DONE] after the error does not turn the failed stream into a success.
    serve(sse({delta("part"),
               R"(data: {"error":{"message":"server had an error"}})"
               "\n",
               "data: [DONE]\n"}));
    EXPECT_EQ(run(config_for(server)).value(), "plain answer");
    EXPECT_EQ(sink->texts(), (std::vector<std::string>{"part", "plain answer"}));
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{
                  "[llm] stream failed (api error: server had an error); plain request instead"});
}

// A 200 reply whose body is a JSON error, to the stream and to the plain request alike.
TEST_F(Fallback, ASuccessThatCarriesAnErrorKeepsTheServersMessage) {
    server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request&) {
        // The JSON is spread over several lines without a "data:" prefix, so the message has to be
        // found outside the event lines.
        return json_reply(200, "{\n  \"error\": {\n    \"message\": \"no such model\"\n  }\n}\n");
    });
    auto answer = run(config_for(server));
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().display(), "api error: no such model");
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{
                  "[llm] stream failed (api error: no such model); plain request instead"});
    EXPECT_TRUE(sink->events().empty());
}

TEST_F(Fallback, AStreamWithOnlyThinkingAsksAgainPlainly) {
    serve(sse({thinking("hmm"), "data: [DONE]\n"}));
    EXPECT_EQ(run(config_for(server)).value(), "plain answer");
    // Three characters of thinking are too few for a status, so the plain answer is the sole
    // event.
    EXPECT_EQ(sink->events(), std::vector<Event>{text("plain answer")});
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{"[llm] stream returned no text; plain request instead"});
}

TEST_F(Fallback, ACutOffStreamAsksAgainPlainly) {
    serve(cut_off({delta("par")}, "text/event-stream"));
    EXPECT_EQ(run(config_for(server)).value(), "plain answer");
    EXPECT_EQ(sink->texts(), (std::vector<std::string>{"par", "plain answer"}));
    auto warnings = CoreLog::lines("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    // Compares just the start, as the text after it describes the network failure itself.
    EXPECT_TRUE(warnings[0].starts_with("[llm] stream failed (network error: ")) << warnings[0];
}

TEST_F(Fallback, AnErrorStatusThatIsNotJsonIsShownAsRaw) {
    server.script("POST", "/v1/chat/completions",
                  {Reply{.status = 401, .body = "Unauthorized", .contentType = "text/plain"}});
    // Goes through the whole chain: the stream fails, the plain request fails, and the fallback
    // answers. The first two steps log one warning each.
    auto client = LlmClient::create(config_for(server));
    auto backend = std::make_shared<FakeChatBackend>();
    client->set_fallback(backend);
    CoreLog::clear();
    EXPECT_EQ(await(client->chat_streamed("s", "u", 0, sink)).value(), "fallback answer");
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"fallback answer"});
    auto warnings = CoreLog::lines("WARN");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(
        warnings[0],
        R"([llm] stream failed (api error: 401: {"raw":"Unauthorized"}); plain request instead)");
    EXPECT_EQ(warnings[1], "[llm] primary failed (api error: 401 API key invalid / 无效: ), "
                           "using fallback On-device");
    // The fallback is asked with priority 1 here, while the caption calls reach it with 0.
    EXPECT_EQ(backend->calls().at(0).priority, 1);
}

TEST_F(Fallback, AnUnusableProviderIsNotStreamedFrom) {
    LlmConfig cfg = config_for(server);
    cfg.apiKey = "";
    cfg.baseUrl = "https://api.example.com/v1";
    auto client = LlmClient::create(cfg);
    client->set_fallback(std::make_shared<FakeChatBackend>());
    CoreLog::clear();
    EXPECT_EQ(await(client->chat_streamed("s", "u", 0, sink)).value(), "fallback answer");
    EXPECT_EQ(sink->events(), std::vector<Event>{text("fallback answer")});
    // The provider is passed over without a request that could fail, so there is no warning,
    // unlike the 401 case. The sink still gets the fallback's answer.
    EXPECT_TRUE(CoreLog::lines("WARN").empty());

    // The same configuration without a fallback has nobody left to ask and gives the error itself.
    auto alone = await(LlmClient::create(cfg)->chat_streamed("s", "u", 0, sink));
    ASSERT_FALSE(alone.has_value());
    EXPECT_EQ(alone.error().display(), "unavailable: API not configured / 未配置或未测试 API");
}

TEST(Streaming, AnthropicStreamsTheUserTextAsAString) {
    FakeHttpServer server;
    server.script("POST", "/v1/messages",
                  {sse({"event: message_start\ndata: {\"type\":\"message_start\"}\n\n",
                        thinking_delta("…"), text_delta("Bonjour"), text_delta(" !"),
                        "event: message_stop\ndata: {\"type\":\"message_stop\"}\n\n"})});
    auto sink = std::make_shared<RecordingSink>();
    auto client = LlmClient::create(config_for(server, "anthropic"));
    EXPECT_EQ(await(client->chat_streamed("sys", "hi", 0, sink)).value(), "Bonjour !");
    EXPECT_EQ(sink->texts(), (std::vector<std::string>{"Bonjour", " !"}));
    // In this format the system text is a top-level field and not a message, and the user's
    // content is a plain string.
    EXPECT_EQ(
        server.requests().at(0).body,
        R"({"max_tokens":16000,"messages":[{"content":"hi","role":"user"}],)"
        R"("model":"test-model","output_config":{"effort":"low"},"stream":true,"system":"sys"})");
}

} // namespace
} // namespace pelnor::test
