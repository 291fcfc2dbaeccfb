/*
 * Runs the summarizing of NotesEngine against a scripted chat model and checks the notes, the
 * requests sent, the events streamed and the log. Replies are queued before the call and used up
 * in order, so the position of a reply decides which step of the engine receives it. With `api`
 * off, a short transcript takes one request and a long one goes part by part, followed by a
 * key-points step. With `api` on, a context request comes first, then one for the whole
 * transcript, with the parts as a fallback. The transcripts are generated, so lengths, times and
 * cuts can be worked out by hand.
 */
#include "../llm/LlmTestSupport.h"
#include "CoreLog.h"
#include "FakeChatModel.h"

#include "notes/NotesEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <format>
#include <optional>

namespace pelnor {
namespace {

using test::await;
using test::CoreLog;
using test::FakeChatModel;
using test::RecordingSink;
using Event = RecordingSink::Event;

// "HH:MM:SS" of `secs` after 10:00:00.
std::string at(int secs) {
    // The hour is not wrapped at midnight, so `secs` has to stay below 50400. For example, 195
    // gives 10:03:15.
    const int t = 10 * 3600 + secs;
    return std::format("{:02}:{:02}:{:02}", t / 3600, t / 60 % 60, t % 60);
}

// Line `i` of a meeting, 50 characters, timed 5 s after the one before from 10:00:00 on.
std::string line(int i) {
    // The fixed width holds up to point 9999. The tests count on it when they work out where a
    // transcript is cut.
    return std::format("[{}] Anna: point {:04} about the budget plan.", at(5 * i), i);
}

// Lines `from` to `to` (excluded), joined.
std::string lines(int from, int to) {
    // There is no newline at the end, so n lines take 51 * n - 1 characters: 40 lines are 2039 and
    // 392 lines are 19991. An empty range gives an empty string.
    std::string text;
    for (int i = from; i < to; ++i) {
        text += (i > from ? "\n" : "") + line(i);
    }
    return text;
}

// A part has 40 lines of 5 s each, so part `part` starts 200 * part seconds in. The time quoted is
// that of its first line, for example 10:03:20 for part 1, and so it does occur in the transcript.
std::string minutes(int part) {
    return std::format("- Topic {} settled ({})", part + 1, at(200 * part));
}

// Refusals and network errors are kept apart because the engine treats them differently: a refused
// part is skipped, while a network error ends the part-by-part pass.
const auto refusal = [](const char* message) {
    return CoreResult<std::string>(std::unexpected(CoreError::refused(message)));
};
const auto offline = CoreResult<std::string>(std::unexpected(CoreError::network("offline")));

// Both small-model prompts end with this text and are compared in full, so a change of wording in
// the engine has to be repeated here. A glossary sentence follows it after a space.
constexpr std::string_view kRules =
    "Summarize in your own words. Never copy lines of the transcript and never list who said "
    "what line by line. Leave out greetings, small talk and questions that were answered on the "
    "spot. Do not invent anything: no owner, date or deadline that was not said. Every "
    "transcript line starts with its time as [HH:MM:SS]; end each bullet with the time of the "
    "line it comes from, copied exactly from that line and put in parentheses. Never write a "
    "time that is not in the transcript.";

// Gives each test a new engine and model and an empty log. Tests that loop over cases call SetUp()
// again for each one, so that request counts and log lines start from zero.
class SummarizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // tzset() has to follow setenv(), since it is what makes the C library read the new zone.
        setenv("TZ", "UTC", 1);
        tzset();
        engine = NotesEngine::create("en");
        model = std::make_shared<FakeChatModel>();
        // The engine and the test share this model, so a test can still set `api` or queue replies
        // after this call and read the requests afterwards.
        engine->set_llm(model);
        CoreLog::clear();
    }

    void script(const std::vector<CoreResult<std::string>>& replies) {
        for (const auto& reply : replies) {
            model->answer(reply);
        }
    }

    std::shared_ptr<NotesEngine> engine;
    std::shared_ptr<FakeChatModel> model;
    // SetUp() does not replace the sink. A loop that checks events has to make a new one itself,
    // or it would also see those of earlier cases.
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(SummarizeTest, ABlankTranscriptMakesNoRequest) {
    for (const bool api : {false, true}) {
        model->api = api;
        EXPECT_EQ(await(engine->summarize(" \n\t \n")).error(), CoreError::api("empty transcript"));
    }
    // Both rounds used the same model, so this covers the two modes together.
    EXPECT_TRUE(model->requests().empty());
}

TEST_F(SummarizeTest, TheSmallModelWritesAShortTranscriptInOneRequest) {
    struct Case {
        const char* name;
        std::string transcript;
        std::string reply;
        std::string notes;
    };
    const std::string chinese = "[10:00:05] 安娜：预算计划已经确定了，下周开始执行。\n"
                                "[10:00:12] 本：好的，我来写发布说明。";
    // The 56 English lines are 2855 characters, more than the 2400 of a part, and still go out in
    // one request: the limit for splitting is not the size of a part. A reply without headings
    // gets the key-points heading in the language of the notes, while one that has its own is left
    // as it is.
    const Case cases[] = {
        {"English", lines(0, 56), "- The budget plan is settled (10:00:05)",
         "## Key Points\n\n- The budget plan is settled (10:00:05)"},
        {"detected Chinese", chinese, "- 预算计划已确定 (10:00:05)",
         "## 要点\n\n- 预算计划已确定 (10:00:05)"},
        {"with its own headings", chinese, "## 要点\n- 预算计划已确定 (10:00:05)",
         "## 要点\n- 预算计划已确定 (10:00:05)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sink = std::make_shared<RecordingSink>();
        model->answer(c.reply);

        EXPECT_EQ(await(engine->summarize_streaming(c.transcript, sink)).value(), c.notes);

        const auto requests = model->requests();
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(requests[0].user, "Meeting transcript:\n" + c.transcript);
        EXPECT_FALSE(requests[0].streamed) << "the small model is asked plainly";
        EXPECT_EQ(sink->events(),
                  (std::vector<Event>{{true, "整理笔记 / writing the notes"}, {false, c.notes}}));
    }
    // The model is now the one from the last case, whose transcript is Chinese. The engine was
    // created with "en", so the language here comes from the transcript.
    EXPECT_EQ(model->requests()[0].system,
              "You write short meeting notes from a meeting transcript. Write in Chinese.\n"
              "\n"
              "Output exactly these three markdown sections and nothing else:\n"
              "## 要点\n"
              "3 to 6 bullets with the main topics and what came of them, one sentence each. No "
              "tasks here.\n"
              "## 决定\n"
              "One bullet for each decision that was actually made. If there was none, the "
              "single word: 无\n"
              "## 待办\n"
              "One bullet for each task somebody took on: who does what. If there was none, the "
              "single word: 无\n"
              "\n" +
                  std::string(kRules));
}

TEST_F(SummarizeTest, TheSmallModelGoesThroughALongTranscriptPartByPart) {
    engine->set_glossary({"Pelnor", "Corvela"});
    // 392 lines of 50 characters: 40 lines make a part, well within 2400 characters.
    const auto transcript = lines(0, 392);
    ASSERT_GT(transcript.size(), 19'900U);
    constexpr int kParts = 10;
    // One reply for each part, in order, and then the one for the key points, which makes 11
    // requests.
    for (int part = 0; part < kParts; ++part) {
        model->answer(minutes(part));
    }
    model->answer("- The budget plan is settled (10:00:00)");

    const auto notes = await(engine->summarize_streaming(transcript, sink));

    std::vector<std::string> sections;
    std::vector<Event> events;
    std::vector<std::string> minutesList;
    for (int part = 0; part < kParts; ++part) {
        const int last = std::min(40 * part + 39, 391);
        sections.push_back(std::format("### {}–{}\n\n{}", at(200 * part).substr(0, 5),
                                       at(5 * last).substr(0, 5), minutes(part)));
        events.push_back({true, std::format("整理第 {0}/10 段 / segment {0} of 10", part + 1)});
        // Each section reaches the sink as soon as its part is done. The key points come last and
        // are not streamed, though they stand first in the returned notes.
        events.push_back({false, sections.back() + "\n\n"});
        minutesList.push_back(minutes(part));
    }
    events.push_back({true, "提炼要点 / drawing the key points"});
    std::string body = "## Discussion";
    for (const auto& section : sections) {
        body += "\n\n" + section;
    }
    EXPECT_EQ(notes.value(), "## Key Points\n\n- The budget plan is settled (10:00:00)\n\n" + body);
    EXPECT_EQ(sink->events(), events);

    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 11U);
    EXPECT_EQ(requests[0].system,
              "You write minutes for one part of a meeting transcript. Write in English.\n"
              "\n"
              "Output 1 to 6 markdown bullets and nothing else, one for each topic that came up. "
              "Each bullet is one sentence saying what was discussed, asked, agreed or assigned. "
              "Start a decision that was actually made with \"**Decision:**\" and a task somebody "
              "took on with \"**Action:**\". If nothing of substance was said, output exactly "
              "NONE.\n"
              "\n" +
                  std::string(kRules) +
                  " Spell these names and terms exactly like this: Pelnor, Corvela.");
    EXPECT_EQ(requests[0].user, "This part of the transcript:\n" + lines(0, 40));
    // From the second part on, a request carries the minutes of the part before, so parts depend
    // on each other's replies and cannot be asked for out of order.
    EXPECT_EQ(requests[1].user, "Minutes of the part before (for context, do not repeat them):\n" +
                                    minutes(0) + "\n\n---\n\nThis part of the transcript:\n" +
                                    lines(40, 80));
    // Transcript lines end in a full stop, so the last ":\n" is the end of the heading, and adding
    // 2 skips it. What remains is the last 32 lines.
    EXPECT_EQ(requests[9].user.substr(requests[9].user.rfind(":\n") + 2), lines(360, 392));
    EXPECT_TRUE(requests[10].system.starts_with(
        "You get the minutes of a meeting, part by part. Write in English.\n"));
    // Ten short minutes fit in one group, so a single request gets them all, without the section
    // headings.
    std::string packed = minutesList[0];
    for (int part = 1; part < kParts; ++part) {
        packed += "\n\n" + minutesList[part];
    }
    EXPECT_EQ(requests[10].user, "Minutes:\n" + packed);
    EXPECT_EQ(requests[10].timeoutSecs, 60.0);
    EXPECT_EQ(
        CoreLog::lines("INFO"),
        std::vector<std::string>{"[notes] in segments: 10 piece(s), 10 with minutes, 0 refused"});
}

TEST_F(SummarizeTest, PartByPartFailures) {
    struct Case {
        const char* name;
        std::vector<CoreResult<std::string>> replies;
        CoreResult<std::string> answer; // an error, or the beginning of the notes
        std::size_t requests;
        std::string warning; // the first one
    };
    std::vector<CoreResult<std::string>> allMinutes;
    for (int part = 0; part < 10; ++part) {
        allMinutes.push_back(minutes(part));
    }
    auto withKeyPointsFailing = allMinutes;
    withKeyPointsFailing.push_back(offline);
    // A refused part and a part answered NONE are both passed over. When no part is left, the key
    // points are not asked for, which keeps the count at 10. The network error in the second part
    // ends the pass after 2 requests, although one part already had minutes. A failure in the key
    // points costs only that section.
    const Case cases[] = {
        {"every part refused", std::vector(10, refusal("no")),
         std::unexpected(CoreError::refused("every segment was refused")), 10,
         "[notes] segment 1 of 10 refused, skipped: no"},
        {"every part NONE", std::vector<CoreResult<std::string>>(10, "NONE"),
         std::unexpected(CoreError::api("empty response")), 10, ""},
        {"a failed part stops the pass", {minutes(0), offline}, offline, 2, ""},
        {"failed key points leave them out", withKeyPointsFailing,
         "## Discussion\n\n### 10:00–10:03", 11,
         "[notes] key points error: network error: offline"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        script(c.replies);

        const auto notes = await(engine->summarize(lines(0, 392)));

        // An expected value is compared as a prefix, an expected error in full.
        if (c.answer) {
            ASSERT_TRUE(notes) << notes.error().display();
            EXPECT_TRUE(notes->starts_with(*c.answer)) << *notes;
        } else {
            EXPECT_EQ(notes, c.answer);
        }
        EXPECT_EQ(model->requests().size(), c.requests);
        const auto warnings = CoreLog::lines("WARN");
        EXPECT_EQ(warnings.empty() ? "" : warnings.front(), c.warning);
    }
}

TEST_F(SummarizeTest, TheKeyPointsOfLongMinutesAreReducedGroupByGroup) {
    // Minutes of about 1200 characters: three of them fill a group of the key-points step.
    const auto long_minutes = [](int part) {
        return std::format("- Topic {} settled ({}); {}", part + 1, at(200 * part),
                           std::string(1170, 'w'));
    };
    // Ten parts make groups of 3, 3, 3 and 1. With 10 requests for the parts, 4 for the groups and
    // 1 for the final round, that is 15.
    for (int part = 0; part < 10; ++part) {
        model->answer(long_minutes(part));
    }
    model->answer("- first three (10:00:00)");
    model->answer(offline);
    // The full-width parentheses are deliberate: the next round must receive this time in plain
    // ones.
    model->answer("- next three （10:10:00）");
    model->answer("- the last one (10:30:00)");
    model->answer("- all settled (10:00:00)");

    const auto notes = await(engine->summarize(lines(0, 392)));

    ASSERT_TRUE(notes) << notes.error().display();
    EXPECT_TRUE(
        notes->starts_with("## Key Points\n\n- all settled (10:00:00)\n\n## Discussion\n\n"))
        << *notes;
    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 15U);
    EXPECT_EQ(requests[10].user, std::format("Minutes:\n{}\n\n{}\n\n{}", long_minutes(0),
                                             long_minutes(1), long_minutes(2)));
    // A group of one is still sent to the model, not passed on unchanged.
    EXPECT_EQ(requests[13].user, "Minutes:\n" + long_minutes(9));
    // The failed group is left out; the times of the others are cleaned against the
    // transcript before the next round.
    EXPECT_EQ(requests[14].user, "Minutes:\n- first three (10:00:00)\n\n- next three "
                                 "(10:10:00)\n\n- the last one (10:30:00)");
    EXPECT_EQ(requests[14].system, requests[10].system);
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{"[notes] key points error: network error: offline"});
}

TEST_F(SummarizeTest, TheWholeTranscriptPassFallsBackToPartsOnlyForALongTranscript) {
    struct Case {
        const char* name;
        int lines;
        std::vector<CoreResult<std::string>> replies;
        CoreResult<std::string> answer; // an error, or the beginning of the notes
        std::size_t requests;
    };
    // 98 lines are about 5000 characters, three parts; 24 lines about 1200.
    const std::vector<CoreResult<std::string>> byParts{minutes(0), minutes(1), minutes(2),
                                                       "- The budget plan is settled (10:00:00)"};
    // The first two replies go to the context request and the failed whole-transcript request. The
    // other four serve three parts, of 40, 40 and 18 lines, and the key points, which gives 6
    // requests.
    auto longFailing = std::vector<CoreResult<std::string>>{"context", offline};
    longFailing.insert(longFailing.end(), byParts.begin(), byParts.end());
    // Only a long transcript with an error other than a refusal falls back to parts. In the last
    // case all three parts are refused, yet the caller gets the earlier network error and not the
    // one about refused segments.
    const Case cases[] = {
        {"a short one answers the failure", 24, {"context", offline}, offline, 2},
        {"a long one goes by parts", 98, longFailing, "## Key Points\n\n- The budget plan", 6},
        {"a long one refused is answered as it is",
         98,
         {"context", refusal("no")},
         std::unexpected(CoreError::refused("no")),
         2},
        {"when the parts fail too, the first failure is the answer",
         98,
         {"context", offline, refusal("no"), refusal("no"), refusal("no")},
         offline,
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        model->api = true;
        script(c.replies);

        const auto notes = await(engine->summarize(lines(0, c.lines)));

        if (c.answer) {
            ASSERT_TRUE(notes) << notes.error().display();
            EXPECT_TRUE(notes->starts_with(*c.answer)) << *notes;
            EXPECT_EQ(CoreLog::lines("WARN").front(),
                      "[notes] whole-transcript pass failed (network error: offline), going "
                      "through it in segments");
        } else {
            EXPECT_EQ(notes, c.answer);
        }
        EXPECT_EQ(model->requests().size(), c.requests);
    }
}

TEST_F(SummarizeTest, TheWholeTranscriptPassReadsFirstAndCondensesAVeryLongOne) {
    model->api = true;
    // 4000 lines are just over 200000 bytes: three pieces of at most 100000 bytes.
    const auto transcript = lines(0, 4000);
    // In order: the context, three pieces and the notes. The piece answered NONE and the failed
    // one are both left out, so unlike in the part-by-part pass a network error does not stop the
    // work here. The spaces around the context and the notes must be trimmed.
    script({"  A budget meeting.  ", "- piece one", "NONE", offline, "  ## Key Points\n- x  "});

    EXPECT_EQ(await(engine->summarize(transcript)).value(), "## Key Points\n- x");

    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 5U);
    EXPECT_EQ(requests[0].system,
              "You read a meeting transcript and write, in its language, at most 150 words of "
              "plain text: what the meeting is about, who speaks (roles when clear), and the key "
              "names, products and terms as they should be spelled. No headers, no bullets, no "
              "commentary.");
    // The context request gets the transcript uncut, and only the later step condenses it.
    EXPECT_EQ(requests[0].user, "Transcript:\n" + transcript);
    EXPECT_EQ(requests[0].timeoutSecs, 120.0);
    for (int piece = 1; piece <= 3; ++piece) {
        EXPECT_EQ(requests[piece].system, engine->with_glossary(NotesEngine::minutes_prompt()));
        // The bracket after the heading shows that a piece starts at the beginning of a line. The
        // 34 below is the length of this heading with its newline, which does not count towards
        // the limit of the piece.
        EXPECT_TRUE(requests[piece].user.starts_with("Transcript of the newest segment:\n["));
        EXPECT_LE(requests[piece].user.size(), 100'000U + 34);
        EXPECT_EQ(requests[piece].timeoutSecs, 60.0);
    }
    EXPECT_EQ(requests[4].system, engine->with_glossary(NotesEngine::notes_prompt()));
    EXPECT_FALSE(requests[4].streamed) << "no sink, no stream";
    EXPECT_EQ(requests[4].timeoutSecs, 300.0);
    EXPECT_EQ(requests[4].user,
              "What this meeting is about (context, not part of the notes):\nA budget meeting.\n\n"
              "---\n\nMeeting transcript:\n\n(Long meeting; these are the segment minutes.)\n\n"
              "- piece one");

    // A new model is needed here, or index 1 below would still point into the requests of the
    // first half.
    SetUp();
    model->api = true;
    script({offline, "- ok"});
    EXPECT_EQ(await(engine->summarize(lines(0, 3))).value(), "- ok");
    EXPECT_EQ(model->requests()[1].user, "Meeting transcript:\n\n" + lines(0, 3))
        << "a failed context pass is left out";
}

} // namespace
} // namespace pelnor
