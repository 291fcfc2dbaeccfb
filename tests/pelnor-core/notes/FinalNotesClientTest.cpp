// The final notes through the real language-model client, streamed from a loopback server.
#include "../llm/LlmTestSupport.h"
#include "FakeClock.h"
#include "ScratchHome.h"

#include "SpinUntil.h"
#include "TestFiles.h"
#include "notes/LlmChatModel.h"
#include "notes/NotesEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using pelnor::test::spinUntil;

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::body_of;
using test::completion;
using test::config_for;
using test::FakeHttpServer;
using test::RecordingSink;
using test::ScratchHome;
using Event = RecordingSink::Event;

// 2026-03-02 10:40:00 UTC.
constexpr std::int64_t kStart = 1'772'448'000;

// Makes one server-sent event with the body {"choices":[{"delta":{"content":text}}]}. The blank
// line at the end closes the event; without it the next piece would run into this one.
std::string piece(const std::string& text) {
    return "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", text}}}}}}}.dump() +
           "\n\n";
}

// The end marker goes in as a last chunk of its own, so chunk indexes 0 and 1 in the tests below
// are still the first and the second text piece.
FakeHttpServer::Reply sse(std::vector<std::string> chunks) {
    chunks.push_back("data: [DONE]\n\n");
    return {.contentType = "text/event-stream", .chunks = std::move(chunks)};
}

// Goes by the presence of the key alone; its value is not read.
bool streamed(const FakeHttpServer::Request& request) {
    return body_of(request).contains("stream");
}

// Summarizing takes two requests: a plain one that asks what the meeting is about, then a streamed
// one for the notes. The handler tells them apart by their body, not by their order.
TEST(FinalNotesClient, SummarizeStreamsTheNotesIntoTheSink) {
    ScratchHome home("UTC");
    FakeHttpServer server;
    server.on("POST", "/v1/chat/completions", [](const FakeHttpServer::Request& request) {
        return streamed(request)
                   ? sse({piece("## Key Points\n"), piece("- Budget approved (10:00:05)")})
                   : test::json_reply(200, completion("A budget meeting."));
    });
    auto engine = NotesEngine::create("en");
    engine->set_llm(LlmChatModel::wrap(LlmClient::create(config_for(server))));
    auto sink = std::make_shared<RecordingSink>();
    const std::string transcript = "[10:00:05] Anna: the budget is approved\n[10:00:09] Ben: good";

    const auto notes = await(engine->summarize_streaming(transcript, sink));

    EXPECT_EQ(notes.value(), "## Key Points\n- Budget approved (10:00:05)");
    // The flag is true for a status and false for a text. One status comes before each request,
    // and the pieces arrive unjoined, while the returned value above holds them joined.
    EXPECT_EQ(sink->events(), (std::vector<Event>{
                                  {true, "通读转写，理解主题和术语 / reading the transcript"},
                                  {true, "整理笔记 / writing the notes"},
                                  {false, "## Key Points\n"},
                                  {false, "- Budget approved (10:00:05)"},
                              }));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // Message 1 is the user message. The answer to the first request stands in front of the
    // transcript as context.
    EXPECT_EQ(body_of(requests[1])["messages"][1]["content"],
              "What this meeting is about (context, not part of the notes):\nA budget meeting.\n\n"
              "---\n\nMeeting transcript:\n\n" +
                  transcript);
}

TEST(FinalNotesClient, FinalizeStreamsIntoTheLiveDocument) {
    ScratchHome home("UTC");
    // Engine and client share this clock, so the line times, the file name and the client's own
    // timing follow the test.
    auto clock = std::make_shared<test::FakeClock>(
        std::chrono::system_clock::time_point(std::chrono::seconds(kStart)));
    FakeHttpServer server;
    auto engine = NotesEngine::create("en", clock);
    // Set in the server's chunk callback while the test waits for finalize, hence atomic.
    std::atomic<bool> shownWhileStreaming{false};
    auto reply = sse({piece("## Key Points\n"), piece("- Ship on Friday (10:40:00)")});
    reply.beforeChunk = [&](std::size_t index) {
        // Holds the second piece back until the document shows exactly the first. If both went out
        // at once, the state in between could pass unseen and the check would depend on timing.
        if (index == 1) {
            shownWhileStreaming = spinUntil([&] {
                return engine->markdown() ==
                       "> ⏳ Finalizing the whole meeting…\n\n## Key Points\n";
            });
        }
        return true;
    };
    server.script("POST", "/v1/chat/completions", {reply});
    engine->set_llm(LlmChatModel::wrap(LlmClient::create(config_for(server), clock)));
    engine->add_line("Anna: we ship on Friday");
    clock->advance(3s);
    engine->add_line("Ben: agreed");

    EXPECT_TRUE(await(engine->finalize(false)).value());

    EXPECT_TRUE(shownWhileStreaming);
    // Three seconds after 10:40:00 the last line and the clock both stand at 10:40:03, which gives
    // 104003 in the name. The file keeps the plain time in parentheses.
    EXPECT_EQ(pelnor::test::readFile(home.notes_dir() / "notes_20260302_104003.md"),
              "## Key Points\n- Ship on Friday (10:40:00)\n");
    // On show, the same time becomes a link with its epoch seconds: 10:40:00 UTC is 1772448000,
    // the value of kStart.
    EXPECT_TRUE(engine->markdown().ends_with(
        "## Key Points\n- Ship on Friday [10:40:00](pelnor://t/1772448000)"));
    const auto requests = server.requests();
    // Finalize asks for the notes straight away, without the topic request that summarizing makes
    // first.
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(body_of(requests[0])["messages"][1]["content"],
              "Meeting transcript (10:40–10:40):\n\n"
              "[10:40:00] Anna: we ship on Friday\n[10:40:03] Ben: agreed");
}

TEST(FinalNotesClient, GarbageFromTheProviderFailsAndWritesNoFile) {
    ScratchHome home("UTC");
    FakeHttpServer server;
    // Answers whatever path the client asks for, so the failure comes from the body and not from
    // an unmatched request.
    server.fallback([](const FakeHttpServer::Request&) {
        return FakeHttpServer::Reply{.body = "<html>oops</html>", .contentType = "text/html"};
    });
    auto engine = NotesEngine::create("en");
    engine->set_llm(LlmChatModel::wrap(LlmClient::create(config_for(server))));
    engine->add_line("Anna: we ship on Friday");
    engine->add_line("Ben: agreed");

    const auto result = await(engine->finalize(false));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Api) << result.error().display();
    // Only the start is compared, since the rest of the message is the client's own wording about
    // the body.
    EXPECT_TRUE(engine->stats().lastError.starts_with("整理失败 / finalize failed: api error: "));
    EXPECT_TRUE(home.notes_files().empty());
}

} // namespace
} // namespace pelnor
