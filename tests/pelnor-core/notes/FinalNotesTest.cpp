/*
 * Runs the final notes of a NotesEngine against a scripted model and checks what comes out of it:
 * the request, the notes file, the live document, the stats and the log. Replies have to be queued
 * before the call that uses them, because the model takes the front one when a request arrives and
 * fails a request that finds none. Time moves only when a test advances the fake clock, so line
 * times, file names and links can be compared exactly. Tests that need running minutes first let a
 * tick close a segment; tests that act in the middle of a request hold its reply open.
 */
#include "../llm/LlmTestSupport.h"
#include "CoreLog.h"
#include "FakeChatModel.h"
#include "FakeClock.h"
#include "ScratchHome.h"

#include "TestFiles.h"
#include "notes/NotesEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <format>
#include <fstream>

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::CoreLog;
using test::FakeChatModel;
using test::FakeClock;
using test::ScratchHome;

// 2026-03-02 10:40:00 UTC, 11:40:00 in Berlin.
constexpr std::int64_t kStart = 1'772'448'000;

// Each test gets its own home folder, clock, engine and model. Local time is Berlin's, so kStart
// reads as 11:40:00 in prompts and file names while links keep the epoch value.
class FinalNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<FakeClock>(
            std::chrono::system_clock::time_point(std::chrono::seconds(kStart)));
        engine = NotesEngine::create("en", clock);
        model = std::make_shared<FakeChatModel>();
        engine->set_llm(model);
        // The log is shared by the whole process, and tests compare all of its lines, so what
        // earlier tests left must go.
        CoreLog::clear();
    }

    // The clock moves before the line is added, so `after` is the gap since the previous line, and
    // the newest line is stamped with the current time.
    void say(std::string_view text, std::chrono::seconds after = 0s) {
        clock->advance(after);
        engine->add_line(text);
    }

    // Three lines from 11:40:00 on, closed into one segment by a tick with these replies.
    void close_segment(std::vector<CoreResult<std::string>> replies) {
        // The lines fall at 11:40:00, :01 and :02, and the clock ends at 11:41:02. By then the
        // segment is due, and the tick takes the replies in order: minutes then key points, or
        // three refusals for the whole segment and its two halves.
        say("Anna: the budget is 40k");
        say("Ben: approved", 1s);
        say("Anna: thanks", 1s);
        clock->advance(60s);
        for (auto& reply : replies) {
            model->answer(std::move(reply));
        }
        (void)await(engine->tick());
        // A fatal assertion ends only this helper, not the test that called it.
        ASSERT_EQ(engine->stats().segments, 1U);
        // Drops what the tick logged, so that a test sees only the lines of its finalize.
        CoreLog::clear();
    }

    // A finalize whose request the test answers itself; the request has arrived.
    Promise<std::string> hold_finalize(Future<bool>& running) {
        // The order matters: the reply has to be queued before finalize asks for it, and the count
        // is read before the new request can raise it. The future goes out through `running`
        // because the return value is the promise that answers the request.
        auto held = model->hold();
        const auto made = model->request_made(model->requests().size() + 1);
        running = engine->finalize(false);
        // The limit turns a request that never comes into a failed check instead of a hanging
        // test.
        EXPECT_TRUE(made.wait_for(20s));
        return held;
    }

    // Declared first, so the folder exists before SetUp makes the engine and is destroyed after
    // the engine member.
    ScratchHome home;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<NotesEngine> engine;
    std::shared_ptr<FakeChatModel> model;
};

const auto refusal = [](const char* message) {
    return CoreResult<std::string>(std::unexpected(CoreError::refused(message)));
};

// Having no lines is not an error: finalize gives false, and it does so before it looks for a
// model, since none is set here.
TEST_F(FinalNotesTest, WithoutLinesNothingIsWrittenAndOnlyAnAskedResetHappens) {
    engine->set_llm(nullptr);
    say("Anna: hello");
    say("Ben: hi", 1s);
    clock->advance(45s);
    (void)await(engine->tick());
    const auto error = engine->stats().lastError;
    ASSERT_FALSE(error.empty());
    // Every line is later than time 0, so all of them go, while the error recorded by the tick
    // stays.
    engine->forget_after(0.0);

    EXPECT_FALSE(await(engine->finalize(false)).value());
    EXPECT_EQ(engine->stats().lastError, error);
    EXPECT_FALSE(await(engine->finalize(true)).value());
    // Equal to fresh stats, so the reset has cleared lastError as well.
    EXPECT_EQ(engine->stats(), NotesStats{}) << "the reset was made all the same";
    EXPECT_TRUE(home.notes_files().empty());
}

// The argument true asks for a reset after the lines are taken. The file and the document still
// hold the old meeting, while the stats are already those of an empty session.
TEST_F(FinalNotesTest, WritesTheNotesFileFromTheLinesTakenBeforeAReset) {
    engine->set_language(" German ");
    say("Anna: we ship on Friday");
    say("Ben: I write the release notes", 90s);
    say("Anna: good", 35s);
    // The blank space around the reply is cut off, and the file ends in exactly one newline.
    model->answer("\n  ## Key Points\n\n- Ship on Friday (11:40:00)  \n");

    ASSERT_TRUE(await(engine->finalize(true)).value());

    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_TRUE(requests[0].streamed) << "the notes are streamed";
    EXPECT_EQ(requests[0].timeoutSecs, 300.0);
    EXPECT_EQ(requests[0].system,
              "You turn a complete meeting transcript into structured meeting notes.\n"
              "\n"
              "Output valid markdown in German, as five sections in this order, each a \"## \" "
              "heading holding the title alone (English: Key Points / Discussion / Decisions / "
              "Action items / Open questions; Chinese: 要点 / 讨论内容 / 决定 / 待办 / "
              "待解决问题):\n"
              "1. Key Points: 3 to 8 bullets.\n"
              "2. Discussion: sections or bullets grouped by topic, in meeting order.\n"
              "3. Decisions: bullets; \"none\" if there were none.\n"
              "4. Action items: bullets with owner and deadline when mentioned; \"none\" if there "
              "were none.\n"
              "5. Open questions: bullets; omit the section if there are none.\n"
              "Every transcript line starts with its time as [HH:MM:SS]; end each bullet with the "
              "time of its main source line in parentheses, e.g. (10:42:15).\n"
              "\n"
              "Clean up fillers and speech-to-text errors, keep every substantive point, do not "
              "invent. The transcript may be in another language: write in German all the same, "
              "it is the language the reader reads. Keep the names of people, companies and "
              "products as the transcript has them, and terms of the trade that are normally "
              "left untranslated.");
    // The heading gives the first and last line in minutes, the lines themselves in seconds:
    // 11:40:00 plus 90 s is 11:41:30, plus 35 s is 11:42:05. The last of these also names the
    // file.
    EXPECT_EQ(requests[0].user, "Meeting transcript (11:40–11:42):\n\n"
                                "[11:40:00] Anna: we ship on Friday\n"
                                "[11:41:30] Ben: I write the release notes\n"
                                "[11:42:05] Anna: good");

    const auto file = home.notes_dir() / "notes_20260302_114205.md";
    EXPECT_EQ(pelnor::test::readFile(file), "## Key Points\n\n- Ship on Friday (11:40:00)\n");
    EXPECT_EQ(home.notes_files().size(), 1U) << "nothing is left aside";
    EXPECT_EQ(engine->stats(), NotesStats{}) << "the new session starts empty";
    // The link carries kStart although the text says 11:40:00, because the local time is turned
    // back into epoch seconds.
    EXPECT_EQ(engine->markdown(), std::format("*Final notes saved to `{}`*\n\n## Key Points\n\n"
                                              "- Ship on Friday [11:40:00](pelnor://t/{})",
                                              file.string(), kStart));
}

// Four requests in all: minutes and key points from the tick, the refused transcript, and the
// retry. The retry keeps the system prompt and the timeout and only swaps the transcript for the
// minutes.
TEST_F(FinalNotesTest, ARefusalIsRetriedOnceFromTheRunningMinutes) {
    close_segment({"- Budget of 40k approved (11:40:01)", "- key points"});
    model->answer(refusal("not this transcript"));
    model->answer("- Budget approved (11:40:01)");

    ASSERT_TRUE(await(engine->finalize(false)).value());

    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_FALSE(requests[3].streamed) << "the retry is not streamed";
    EXPECT_EQ(requests[3].system, requests[2].system);
    EXPECT_EQ(requests[3].timeoutSecs, 300.0);
    // The range covers the lines, 11:40:00 to 11:40:02, and not the clock, which already stands at
    // 11:41:02.
    EXPECT_EQ(requests[3].user,
              "Meeting transcript (11:40–11:40):\n\n"
              "(Transcript too long or partly refused; these are the running segment minutes.)\n\n"
              "11:40–11:40\n- Budget of 40k approved (11:40:01)");
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{"[notes] finalize refused on the transcript, retrying "
                                       "from the minutes: not this transcript"});
    EXPECT_NE(engine->markdown().find("- Budget approved"), std::string::npos);
}

TEST_F(FinalNotesTest, ARefusalWithOnlyRefusedSegmentsFails) {
    // The segment and both of its halves are refused, so it holds raw lines and no minutes. With
    // nothing else to send, the refusal of the fourth request is the result.
    close_segment({refusal("no"), refusal("no"), refusal("no")});
    model->answer(refusal("no"));

    const auto result = await(engine->finalize(false));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CoreError::refused("no"));
    EXPECT_EQ(model->requests().size(), 4U) << "no retry from raw lines";
    EXPECT_EQ(engine->stats().lastError, "整理失败 / finalize failed: refused: no");
}

TEST_F(FinalNotesTest, ATranscriptBeyond600000BytesGoesAsTheRunningMinutes) {
    close_segment({"- Budget approved (11:40:01)", "- key points"});
    // 70 lines of 10,000 bytes make 700,000, past the limit of 600,000. The minutes then go out in
    // the first request, with no refusal needed.
    const std::string filler(10'000, 'x');
    for (int i = 0; i < 70; ++i) {
        engine->add_line(filler);
    }
    model->answer("- notes");

    ASSERT_TRUE(await(engine->finalize(false)).value());

    // The heading runs to 11:41 because the filler lines were added at 11:41:02, while the one
    // segment still covers 11:40 only.
    EXPECT_EQ(model->requests().back().user,
              "Meeting transcript (11:40–11:41):\n\n"
              "(Transcript too long or partly refused; these are the running segment minutes.)\n\n"
              "11:40–11:40\n- Budget approved (11:40:01)");
    EXPECT_EQ(home.notes_files(), std::vector<std::string>{"notes_20260302_114102.md"});
}

// A first finalize succeeds, then each failing run has to leave its file and the shown notes as
// they were. Only lastError changes.
TEST_F(FinalNotesTest, AFailedRunKeepsTheNotesAlreadyWritten) {
    say("Anna: we ship on Friday");
    say("Ben: agreed", 5s);
    model->answer("- Ship on Friday (11:40:00)");
    ASSERT_TRUE(await(engine->finalize(false)).value());
    const auto file = home.notes_dir() / "notes_20260302_114005.md";
    const auto written = pelnor::test::readFile(file);
    const auto shown = engine->markdown();

    struct Case {
        const char* name;
        CoreResult<std::string> reply;
        CoreError error;
    };
    // The first reply is blank once trimmed, which counts as an empty response. The refusal finds
    // no closed segment, so it ends the run without a retry and uses up a single reply.
    const Case cases[] = {
        {"an empty reply", " \n\t ", CoreError::api("empty response")},
        {"a refusal with no minutes to fall back on", refusal("I cannot help with that"),
         CoreError::refused("I cannot help with that")},
        {"a stream that never ends", std::unexpected(CoreError::network("timeout after 300s")),
         CoreError::network("timeout after 300s")},
        {"no usable provider", std::unexpected(CoreError::unavailable("API not configured")),
         CoreError::unavailable("API not configured")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->answer(c.reply);
        const auto result = await(engine->finalize(false));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(engine->stats().lastError, "整理失败 / finalize failed: " + c.error.display());
        // The clock has not moved and no line was added, so a failed run that wrote anyway would
        // hit this same file name. The count below would show any second file.
        EXPECT_EQ(pelnor::test::readFile(file), written);
        EXPECT_EQ(home.notes_files().size(), 1U);
        EXPECT_EQ(engine->markdown(), shown) << "the notes stay on show";
    }
}

TEST_F(FinalNotesTest, ANotesFileThatCannotBeWrittenFailsTheFinalize) {
    // A plain file in place of a parent folder makes the system refuse the path with "Not a
    // directory". The temporary stream closes at the end of the statement, so the file is there
    // before finalize runs.
    std::ofstream(home.path() / "Documents") << "a file where the folder should be";
    say("Anna: we ship on Friday");
    say("Ben: agreed", 5s);
    model->answer("- Ship on Friday (11:40:00)");

    const auto result = await(engine->finalize(false));

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CoreError::internal("write failed: Not a directory"));
    // With no earlier notes to keep on show, the document gives the error instead.
    EXPECT_EQ(engine->markdown(),
              "> ⚠️ 整理失败 / finalize failed: internal error: write failed: Not a directory");
}

TEST_F(FinalNotesTest, WhileTheNotesStreamTheDocumentShowsThemAndOtherWorkWaits) {
    say("Anna: we ship on Friday");
    say("Ben: agreed", 1s);
    say("Cleo: fine", 1s);
    // Makes the three lines due as a segment, 62 s after the first. The tick below therefore has
    // work to do and holds it back only because a finalize is running.
    clock->advance(60s);
    // Only a placeholder; hold_finalize replaces it.
    Future<bool> running = Future<bool>::ready_with(false);
    auto held = hold_finalize(running);
    // The model keeps a weak reference. It can be locked here because the unanswered request still
    // owns the sink.
    auto sink = model->requests()[0].sink.lock();
    ASSERT_NE(sink, nullptr);

    sink->on_status("thinking…");
    sink->on_text("## Key Points\n");
    sink->on_text("- Ship");
    // The status joins the heading line after a dot, and the text pieces are appended below it
    // unchanged.
    EXPECT_EQ(engine->markdown(),
              "> ⏳ Finalizing the whole meeting… · thinking…\n\n## Key Points\n- Ship");
    EXPECT_TRUE(engine->stats().finalizing);
    EXPECT_FALSE(await(engine->finalize(false)).value()) << "one finalize at a time";
    (void)await(engine->tick());
    EXPECT_EQ(model->requests().size(), 1U) << "no segment work while finalizing";

    held.set(std::unexpected(CoreError::network("timeout after 300s (127.0.0.1)")));
    const auto result = await(running);

    ASSERT_FALSE(result);
    // The partial text goes with the failed run; only the error is left.
    EXPECT_EQ(engine->markdown(),
              "> ⚠️ 整理失败 / finalize failed: network error: timeout after 300s (127.0.0.1)");
    EXPECT_FALSE(engine->stats().finalizing);
    EXPECT_TRUE(home.notes_files().empty());
}

// The request outlives its session. Its file is still written under the old meeting's time,
// 11:40:02, and finalize reports true, but nothing of it reaches the new session's document.
TEST_F(FinalNotesTest, AResetDuringTheRequestDropsTheResultButNotTheFile) {
    say("Anna: the old meeting");
    say("Ben: yes", 2s);
    Future<bool> running = Future<bool>::ready_with(false);
    auto held = hold_finalize(running);

    engine->reset();
    engine->add_line("Cleo: the new meeting");
    model->requests()[0].sink.lock()->on_text("- the old notes");
    EXPECT_EQ(engine->markdown(), "> ⏳ Finalizing the whole meeting…")
        << "the old meeting's text stays out of the new session";
    held.set("- the old notes (11:40:00)");

    EXPECT_TRUE(await(running).value());
    EXPECT_EQ(pelnor::test::readFile(home.notes_dir() / "notes_20260302_114002.md"),
              "- the old notes (11:40:00)\n");
    EXPECT_EQ(engine->markdown(), "> Collecting the first segment (appears after 1–2 minutes)…");
    EXPECT_EQ(engine->stats().pending, 1U);
    EXPECT_EQ(CoreLog::lines("INFO"),
              std::vector<std::string>{"[notes] finalize finished after a reset; result dropped"});
}

// The reset asked for is skipped when another finalize is running, unlike the case without lines,
// where it is made. Otherwise the running one would lose its result as in the test above.
TEST_F(FinalNotesTest, AResettingFinalizeWhileAnotherRunsChangesNothing) {
    say("Anna: we ship on Friday");
    say("Ben: agreed", 2s);
    Future<bool> running = Future<bool>::ready_with(false);
    auto held = hold_finalize(running);

    EXPECT_FALSE(await(engine->finalize(true)).value());
    EXPECT_EQ(engine->stats().pending, 2U) << "the session was not reset";
    held.set("- Ship on Friday (11:40:00)");

    EXPECT_TRUE(await(running).value());
    EXPECT_TRUE(engine->markdown().starts_with("*Final notes saved to"))
        << "the running finalize keeps its result";
}

TEST_F(FinalNotesTest, AModelThatCannotStreamGivesTheNotesWhole) {
    // Overrides only the two functions it must, so the calls below reach the defaults of
    // ChatModel: no API, and a streamed chat that runs the plain one and hands the sink the whole
    // answer as a single text.
    class PlainModel final : public ChatModel {
    public:
        bool available() const override { return true; }
        Future<std::string> chat(std::string, std::string, double) override {
            return Future<std::string>::ready_with(std::string("- Ship on Friday (11:40:00)"));
        }
    };
    auto plain = std::make_shared<PlainModel>();
    EXPECT_FALSE(plain->api_available());
    auto sink = std::make_shared<test::RecordingSink>();
    EXPECT_EQ(await(plain->chat_streamed("s", "u", 1.0, sink)).value(),
              "- Ship on Friday (11:40:00)");
    EXPECT_EQ(sink->texts(), std::vector<std::string>{"- Ship on Friday (11:40:00)"});

    engine->set_llm(plain);
    say("Anna: we ship on Friday");
    say("Ben: agreed", 5s);
    EXPECT_TRUE(await(engine->finalize(false)).value());
    EXPECT_EQ(pelnor::test::readFile(home.notes_dir() / "notes_20260302_114005.md"),
              "- Ship on Friday (11:40:00)\n");
}

// Here there are lines, so finalize does reach the check for a model and fails, where without
// lines it gives false. Summarizing takes its transcript as an argument and fails the same way.
TEST_F(FinalNotesTest, WithoutAModelEveryOperationIsUnavailable) {
    engine->set_llm(nullptr);
    say("Anna: hi");
    say("Ben: hello", 1s);
    const auto unavailable = CoreError::unavailable("未配置 API Key / API key not set");

    EXPECT_EQ(await(engine->finalize(false)).error(), unavailable);
    EXPECT_EQ(engine->stats().lastError,
              "整理失败 / finalize failed: unavailable: 未配置 API Key / API key not set");
    EXPECT_EQ(await(engine->summarize("Anna: hi")).error(), unavailable);
    EXPECT_EQ(
        await(engine->summarize_streaming("Anna: hi", std::make_shared<test::RecordingSink>()))
            .error(),
        unavailable);
}

} // namespace
} // namespace pelnor
