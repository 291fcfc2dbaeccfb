/*
 * Tests the running notes of a NotesEngine: when a tick closes a segment, what it sends to the
 * model, and how minutes, key points and errors show in the document and the stats. Lines go in at
 * fake clock times, replies are queued, and then a tick does the work. A tick that closes a
 * segment asks for the minutes first and, when they are due, for the key points in a second
 * request, so the replies are queued in that order. Some tests hold a reply open and change the
 * session before releasing it.
 */
#include "CoreLog.h"
#include "FakeChatModel.h"
#include "FakeClock.h"

#include "notes/NotesEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <format>
#include <stdexcept>
#include <thread>

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using test::FakeChatModel;
using test::FakeClock;

// 2026-03-02 10:40:00 UTC
constexpr std::int64_t kStart = 1'772'448'000;

// SetUp is also called by hand inside loops, where each round needs a new engine, clock and model.
class NotesEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine prints local times, so the zone has to be fixed before any line is formatted;
        // tzset makes the C library read the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        clock = std::make_shared<FakeClock>(
            std::chrono::system_clock::time_point(std::chrono::seconds(kStart)));
        engine = NotesEngine::create("en", clock);
        model = std::make_shared<FakeChatModel>();
        engine->set_llm(model);
    }

    // Waits for the tick to end. In these tests the value is true when there is something new to
    // show and false when there is not.
    bool tick() { return engine->tick().get().value(); }

    // The clock also moves after the last line, so two lines leave it 1 s past the second one;
    // with a further 45 s the silence is 46 s.
    void add_lines(int count, std::chrono::seconds apart = 1s) {
        for (int i = 0; i < count; ++i) {
            engine->add_line(std::format("line {}", i + 1));
            clock->advance(apart);
        }
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<NotesEngine> engine;
    std::shared_ptr<FakeChatModel> model;
};

// The rules seen here: at least two lines, and then 45 s of silence, forty lines, or enough time
// since the first line. That time is 60 s for a first segment of three lines and 150 s for later
// segments.
TEST_F(NotesEngineTest, ClosesASegmentOnlyWhenItIsDue) {
    struct Case {
        const char* name;
        bool afterFirstSegment;
        int lines;
        std::chrono::seconds apart;
        std::chrono::seconds wait; // after the last line
        bool due;
    };
    const Case cases[] = {
        {"one line never", false, 1, 1s, 3600s, false},
        {"two lines before the silence", false, 2, 1s, 44s, false},
        {"two lines after 45 s of silence", false, 2, 1s, 45s, true},
        {"three lines, first segment after 60 s", false, 3, 1s, 58s, true},
        {"three lines before 60 s", false, 3, 1s, 40s, false},
        {"forty lines at once", false, 40, 1s, 0s, true},
        {"later segment at the interval after its first line", true, 4, 40s, 30s, true},
        {"later segment just before the interval", true, 4, 40s, 29s, false},
        {"later segment after 45 s of silence", true, 3, 1s, 45s, true},
        {"later segment before the silence", true, 3, 1s, 44s, false},
        {"the 60 s rule holds only for the first segment", true, 3, 25s, 20s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        std::size_t before = 0;
        if (c.afterFirstSegment) {
            add_lines(2);
            clock->advance(45s);
            model->answer("- first");
            model->answer("- key");
            (void)tick();
            // The first segment cost two requests, minutes and key points; only what comes after
            // them is counted.
            before = model->requests().size();
            ASSERT_EQ(before, 2U);
        }
        // Unlike add_lines, this moves the clock before each line, so the wait starts exactly at
        // the last one.
        for (int i = 0; i < c.lines; ++i) {
            clock->advance(i == 0 ? 0s : c.apart);
            engine->add_line(std::format("next {}", i + 1));
        }
        clock->advance(c.wait);
        // NONE leaves no minutes, so no key points are asked for and a due segment makes exactly
        // one request. If nothing is due the reply stays queued and goes with the old model.
        model->answer("NONE");
        (void)tick();
        EXPECT_EQ(model->requests().size(), before + (c.due ? 1U : 0U));
    }
}

TEST_F(NotesEngineTest, WritesMinutesAndTheLiveDocument) {
    EXPECT_EQ(engine->markdown(), "");
    engine->add_line("  Anna: we ship on Friday  ");
    // One line is not enough for a segment, so nothing is sent, yet the tick is true: the document
    // has gone from empty to the waiting text.
    EXPECT_TRUE(tick());
    EXPECT_EQ(engine->markdown(), "> Collecting the first segment (appears after 1–2 minutes)…");
    clock->advance(5s);
    engine->add_line("Ben: agreed");
    clock->advance(45s);
    // The first reply becomes the minutes and the second the key points, both within the one tick
    // that follows.
    model->answer("\n- Ship on Friday (10:40:05)\n");
    model->answer("- Friday release (10:40:05)");
    EXPECT_TRUE(tick());

    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].user, "Transcript of the newest segment:\n"
                                "[10:40:00] Anna: we ship on Friday\n"
                                "[10:40:05] Ben: agreed");
    EXPECT_EQ(requests[0].timeoutSecs, 30.0);
    EXPECT_NE(requests[0].system.find("3. Write in the language of the transcript.\n"),
              std::string::npos);
    EXPECT_EQ(requests[1].user, "Segment minutes so far:\n- Ship on Friday (10:40:05)");
    EXPECT_EQ(requests[1].timeoutSecs, 45.0);
    EXPECT_NE(requests[1].system.find("Output, in the language of the minutes:"),
              std::string::npos);

    // The update time is that of the tick, 10:40:00 plus 5 s plus 45 s. Times in the replies turn
    // into links with epoch seconds, so 10:40:05 gives kStart + 5.
    EXPECT_EQ(engine->markdown(),
              "*Updated 10:40:50 · 2 lines · 1 segments*\n\n"
              "## Key points so far\n\n- Friday release [10:40:05](pelnor://t/1772448005)\n\n"
              "## Minutes\n\n"
              "### [10:40](pelnor://t/1772448000)–10:40\n\n"
              "- Ship on Friday [10:40:05](pelnor://t/1772448005)");
    // The fields are lines processed, segments, lines pending, finalizing and the last error.
    EXPECT_EQ(engine->stats(), (NotesStats{2, 1, 0, false, ""}));

    // The next segment carries the previous minutes as context; the key points wait for
    // their interval.
    add_lines(3);
    clock->advance(45s);
    model->answer("- more");
    EXPECT_TRUE(tick());
    const auto later = model->requests();
    ASSERT_EQ(later.size(), 3U);
    EXPECT_TRUE(later[2].user.starts_with(
        "Previous segment minutes (context only, do not repeat):\n- Ship on Friday (10:40:05)"
        "\n\n---\n\nTranscript of the newest segment:\n"));
    // Nothing is pending and the key points are not yet due, so there is nothing new.
    EXPECT_FALSE(tick());
}

// The reply is trimmed and compared without regard to case, but it has to be the whole word. The
// lines count as processed while no segment is added.
TEST_F(NotesEngineTest, NoneInAnyCaseClosesTheSegmentWithoutMinutes) {
    for (const auto* reply : {"NONE", "  none\n", "NoNe"}) {
        engine->reset();
        add_lines(2);
        clock->advance(45s);
        model->answer(std::string(reply));
        EXPECT_TRUE(tick());
        EXPECT_EQ(engine->stats(), (NotesStats{2, 0, 0, false, ""})) << reply;
    }
    engine->reset();
    add_lines(2);
    clock->advance(45s);
    // The full stop makes this ordinary minutes, so a segment is added and a second reply is
    // needed for the key points.
    model->answer("NONE.");
    model->answer("- key");
    (void)tick();
    EXPECT_EQ(engine->stats().segments, 1U);
}

// Five lines split into two and three. The half refused again is not split further: its lines stay
// as they were said, under a warning, next to the minutes of the other half. Together they count
// as one segment.
TEST_F(NotesEngineTest, RefusedSegmentIsRetriedInHalvesAndKeepsRawLines) {
    add_lines(5);
    clock->advance(45s);
    model->answer(std::unexpected(CoreError::refused("no")));
    model->answer(std::unexpected(CoreError::refused("still no")));
    model->answer("- second half");
    EXPECT_TRUE(tick());
    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 3U) << "no key points after a refused segment";
    EXPECT_EQ(requests[1].user,
              "Transcript of the newest segment:\n[10:40:00] line 1\n[10:40:01] line 2");
    EXPECT_EQ(requests[2].user, "Transcript of the newest segment:\n[10:40:02] line 3\n"
                                "[10:40:03] line 4\n[10:40:04] line 5");
    const auto doc = engine->markdown();
    EXPECT_NE(doc.find("> ⚠️ 这部分被安全策略拒绝整理，保留原文 / refused by the guardrail, raw "
                       "lines kept\n- line 1\n- line 2\n\n- second half"),
              std::string::npos)
        << doc;
    EXPECT_EQ(engine->stats(), (NotesStats{5, 1, 0, false, ""}));
}

// After a failure the lines stay pending and no request goes out until the hold has passed: 10 s
// when the provider is unavailable, 20 s for a network error. The next success clears the error.
TEST_F(NotesEngineTest, FailuresAreRecordedAndHoldTheWorkBack) {
    struct Case {
        CoreError error;
        const char* lastError;
        std::chrono::seconds hold;
    };
    const Case cases[] = {
        {CoreError::unavailable("API not configured / 未配置或未测试 API"),
         "API not configured / 未配置或未测试 API", 10s},
        {CoreError::network("timeout after 30s (host)"),
         "笔记更新失败 / notes update failed: network error: timeout after 30s (host)", 20s},
    };
    for (const auto& c : cases) {
        engine->reset();
        add_lines(2);
        clock->advance(45s);
        model->answer(std::unexpected(c.error));
        EXPECT_TRUE(tick());
        EXPECT_EQ(engine->markdown(), std::format("> ⚠️ {}", c.lastError));
        EXPECT_EQ(engine->stats(), (NotesStats{0, 0, 2, false, c.lastError}));
        // The model is kept across the cases, so requests are counted from here and not from zero.
        const auto asked = model->requests().size();
        // One second short of the hold nothing may be asked; the next second ends it.
        clock->advance(c.hold - 1s);
        (void)tick();
        EXPECT_EQ(model->requests().size(), asked);
        clock->advance(1s);
        model->answer("- fine");
        model->answer("- key");
        (void)tick();
        EXPECT_EQ(model->requests().size(), asked + 2);
        EXPECT_EQ(engine->stats(), (NotesStats{2, 1, 0, false, ""}));
    }
}

// The model throws out of the call instead of returning a failed result. The tick still completes
// with a value, logs a warning, keeps both lines pending and leaves lastError empty.
TEST_F(NotesEngineTest, AFailedTickIsLoggedAndTheNextTickWorks) {
    struct ThrowingModel final : ChatModel {
        bool available() const override { return true; }
        Future<std::string> chat(std::string, std::string, double) override {
            throw std::runtime_error("boom");
        }
    };
    test::CoreLog::clear();
    engine->set_llm(std::make_shared<ThrowingModel>());
    add_lines(2);
    clock->advance(45s);
    (void)tick();
    EXPECT_EQ(test::CoreLog::lines("WARN"),
              std::vector<std::string>{"[notes] tick failed: internal error: task failed: boom"});
    EXPECT_EQ(engine->stats(), (NotesStats{0, 0, 2, false, ""}));
    engine->set_llm(model);
    model->answer("NONE");
    (void)tick();
    EXPECT_EQ(model->requests().size(), 1U) << "the failed tick let the next one run";
    EXPECT_EQ(engine->stats(), (NotesStats{2, 0, 0, false, ""}));
}

TEST_F(NotesEngineTest, WithoutAModelTheErrorShowsOnceUntilOneIsSet) {
    engine->set_llm(nullptr);
    add_lines(2);
    clock->advance(45s);
    EXPECT_TRUE(tick());
    EXPECT_EQ(engine->stats().lastError, "未配置 API Key，无法生成笔记 / API key not set");
    // Goes past the 10 s hold, so the false below comes from the error being known already and not
    // from waiting.
    clock->advance(10s);
    EXPECT_FALSE(tick()) << "the error is reported once";
    // A model that is set but says it is not available is treated like none at all, and no request
    // reaches it.
    model->usable = false;
    engine->set_llm(model);
    EXPECT_TRUE(tick()) << "set_llm shows the error again";
    EXPECT_TRUE(model->requests().empty());
    model->usable = true;
    engine->set_llm(model);
    // The clock has not moved since the last error; setting a usable model is enough for the
    // pending lines to go out.
    model->answer("NONE");
    EXPECT_TRUE(tick());
    EXPECT_EQ(model->requests().size(), 1U);
    EXPECT_EQ(engine->stats().lastError, "");
}

// While the minutes are being written the session changes under them, either by a reset or by
// dropping one of their lines. The late answer must then add no segment and count no line.
TEST_F(NotesEngineTest, AnswersForAnOldSessionOrForgottenLinesAreDropped) {
    for (const bool viaReset : {true, false}) {
        SCOPED_TRACE(viaReset ? "reset" : "forget_after");
        SetUp();
        add_lines(2);
        clock->advance(45s);
        auto held = model->hold();
        auto ticking = engine->tick();
        // The tick works on another thread, so the test waits until the request is recorded;
        // changing the session earlier would test a different case.
        while (model->requests().empty()) {
            std::this_thread::yield();
        }
        if (viaReset) {
            engine->reset();
        } else {
            // Drops the second line while its batch is with the model.
            engine->forget_after(static_cast<double>(kStart) + 1);
        }
        engine->add_line("arrived during the request");
        held.set(std::string("- stale"));
        (void)ticking.get();
        const auto stats = engine->stats();
        EXPECT_EQ(stats.segments, 0U);
        EXPECT_EQ(stats.linesProcessed, 0U);
        // After the reset only the new line is left. After forget_after the first line of the
        // batch is still there too, and waits to be asked for again.
        EXPECT_EQ(stats.pending, viaReset ? 1U : 2U);
    }
}

TEST_F(NotesEngineTest, KeyPointsLeaveRefusedSegmentsOutAndTakeTheRecentOnesOfALongMeeting) {
    // Every key-points request fails (nothing scripted for it), so each segment asks again.
    std::string early;
    std::string late;
    // Each round takes 47 s, longer than the 20 s hold after a failure, so the failed key points
    // of one round do not block the next.
    for (int i = 1; i <= 42; ++i) {
        add_lines(2);
        clock->advance(45s);
        if (i == 3) {
            // One refusal for the whole segment and one for each of its halves, so segment 3 ends
            // up with raw lines only.
            for (int refusal = 0; refusal < 3; ++refusal) {
                model->answer(std::unexpected(CoreError::refused("no")));
            }
        } else {
            model->answer(std::format("- seg {}", i));
        }
        (void)tick();
        if (i == 5) {
            early = model->requests().back().user;
        }
    }
    late = model->requests().back().user;
    // Segment 3 is missing: refused segments are left out of the key-points request.
    EXPECT_EQ(early, "Segment minutes so far:\n- seg 1\n\n- seg 2\n\n- seg 4\n\n- seg 5");
    std::string recent;
    // Of 42 segments the last 20 are sent, 23 to 42.
    for (int i = 23; i <= 42; ++i) {
        recent += std::format("{}- seg {}", i == 23 ? "" : "\n\n", i);
    }
    // A long meeting sends the previous key points and the recent minutes. The first part is empty
    // here because no key points were ever answered, which leaves the blank lines before the rule.
    EXPECT_EQ(late,
              "Previous key points:\n\n\n---\n\nMinutes of the most recent segments:\n" + recent);
    // The refused segment is still counted, though it is not sent.
    EXPECT_EQ(engine->stats().segments, 42U);
}

TEST_F(NotesEngineTest, KeyPointsOfForgottenSegmentsAreDropped) {
    add_lines(2);
    clock->advance(45s);
    model->answer("- first");
    model->answer("- key one");
    (void)tick();
    // Lets the key-points interval pass, so the second segment asks for them again.
    clock->advance(120s);
    const double secondStart = clock->now();
    add_lines(2);
    clock->advance(45s);
    model->answer("- second");
    // Queued after the minutes: these are answered at once, and only the key-points request stays
    // open.
    auto held = model->hold();
    auto ticking = engine->tick();
    // The fourth request is the held one, after two from the first tick and the minutes of the
    // second segment. Waiting for it makes sure that the second segment exists before it is
    // forgotten.
    ASSERT_TRUE(model->request_made(4).get());
    engine->forget_after(secondStart);
    // The answer covers a segment that is gone, so it is dropped; the first segment stays.
    held.set(std::string("- key one and two"));
    (void)ticking.get();
    const auto doc = engine->markdown();
    EXPECT_EQ(doc.find("key one and two"), std::string::npos) << doc;
    EXPECT_EQ(engine->stats().segments, 1U);
}

TEST_F(NotesEngineTest, ForgetAfterDropsLaterLinesSegmentsAndKeyPoints) {
    add_lines(2);
    clock->advance(45s);
    model->answer("- first");
    model->answer("- key");
    (void)tick();
    add_lines(2);
    engine->forget_after(static_cast<double>(kStart));
    // Lines at the given time go as well, so forgetting from kStart leaves no line, segment or key
    // points. The count of processed lines is not taken back.
    EXPECT_EQ(engine->stats(), (NotesStats{2, 0, 0, false, ""}));
    EXPECT_EQ(engine->markdown(), "");
}

TEST_F(NotesEngineTest, RenameSpeakerReachesLinesAndTexts) {
    engine->add_line("Speaker 1: hello");
    engine->add_line("Speaker 1: again");
    clock->advance(45s);
    model->answer("- Speaker 1 greets");
    model->answer("- Speaker 1 greets twice");
    (void)tick();
    // The minutes and key points are already written by now, so the name has to be replaced inside
    // the stored texts too.
    engine->rename_speaker("Speaker 1", "Anna");
    const auto doc = engine->markdown();
    EXPECT_EQ(doc.find("Speaker 1"), std::string::npos) << doc;
    EXPECT_NE(doc.find("- Anna greets twice"), std::string::npos);
}

TEST_F(NotesEngineTest, PromptsCarryTheLanguageAndGlossary) {
    engine->set_language("  German ");
    engine->set_glossary({"Pelnor", "Anna Berg"});
    // minutes_prompt is static and knows no engine, so the language set above gets into the text
    // here, along with the glossary, which goes last.
    const auto prompt = engine->with_glossary(NotesEngine::minutes_prompt());
    EXPECT_NE(prompt.find("3. Write in German. The transcript may be in another language: write in "
                          "German all the same,"),
              std::string::npos);
    EXPECT_NE(prompt.find("Write these labels in German (Chinese"), std::string::npos);
    EXPECT_TRUE(
        prompt.ends_with("Use the time exactly as given.\n\nGlossary: write these names and "
                         "terms exactly like this, and treat near-homophones in the "
                         "transcript as them: Pelnor, Anna Berg"));
}

TEST_F(NotesEngineTest, PaceHasItsMinimums) {
    // Both values are below the minimums and are raised to 30 s for segments and 60 s for key
    // points.
    engine->set_pace(10, 10);
    // 3 lines, a first segment exists: it closes at the segment interval (30 s) only.
    add_lines(2);
    clock->advance(45s);
    model->answer("- first");
    model->answer("- key");
    (void)tick();
    engine->add_line("a");
    clock->advance(10s);
    engine->add_line("b");
    clock->advance(10s);
    engine->add_line("c");
    // Lines at 0, 10 and 20 s plus 9 s make 29 s since the first; one more second reaches the 30
    // s. The silence is far below 45 s, so only the interval can close the segment.
    clock->advance(9s);
    (void)tick();
    EXPECT_EQ(model->requests().size(), 2U);
    clock->advance(1s);
    model->answer("- second");
    (void)tick();
    // Just the minutes were asked for: 30 s have passed since the last key points.
    EXPECT_EQ(model->requests().size(), 3U) << "the key points wait at least 60 s";
}

// Codes have to match exactly: zh and zh-Hant have labels of their own, while zh-Hans falls back
// to English like the unknown pt. The document changes at once, without a tick.
TEST_F(NotesEngineTest, InterfaceLanguageChoosesTheLabels) {
    engine->add_line("x");
    const std::pair<const char*, const char*> cases[] = {
        {"zh-Hant", "> 正在收集第一段內容（約 1–2 分鐘後出現）…"},
        {"zh", "> 正在收集第一段内容（约 1–2 分钟后出现）…"},
        {"zh-Hans", "> Collecting the first segment (appears after 1–2 minutes)…"},
        {"pt", "> Collecting the first segment (appears after 1–2 minutes)…"},
        {"de", "> Erster Abschnitt wird gesammelt (erscheint nach 1–2 Minuten) …"},
    };
    for (const auto& [lang, doc] : cases) {
        engine->set_ui_lang(lang);
        EXPECT_EQ(engine->markdown(), doc) << lang;
    }
}

} // namespace
} // namespace pelnor
