/*
 * Drives the research loop from question to answer with scripted replies and a library in memory.
 * Each run sends the model a growing list of turns, carries out the searches and reads it asks
 * for, and adds the result as the next turn until an answer, an error or the last step ends it.
 * The tests check both ends: the answer returned, and the exact turns the model was shown. A test
 * that runs more than once replaces the model, since its replies and recorded steps carry over, as
 * do the library, the request and the progress list.
 */
#include "../llm/LlmTestSupport.h"
#include "AgentFakes.h"

#include "agent/Research.h"

#include <gtest/gtest.h>

#include <format>

namespace pelnor {
namespace {

using agent::AgentAnswer;
using test::await;
using test::MemoryLibrary;
using test::ScriptedModel;

constexpr std::string_view kReplyOne = "Reply with one JSON object.";
constexpr std::string_view kLastStep = "This is your last step: reply with the \"answer\" object "
                                       "now (or the object for \"nothing found\").";

class ResearchTest : public ::testing::Test {
protected:
    ResearchTest() {
        request.question = "Who owns the budget?";
        // The projects in these tests are small enough to be shown in full under this limit,
        // unless a test adds a larger file or lowers it. The other two limits bound all the text
        // given in a run and the text of a single file.
        request.full_limit = 150000;
        request.total_limit = 600000;
        request.file_limit = 200000;
        request.progress = [this](const std::string& text) {
            // Locked because the callback may come from another thread; the tests read the list
            // only after run() has returned.
            std::lock_guard lock(progressMutex);
            progress.push_back(text);
        };
    }

    CoreResult<AgentAnswer> run() { return await(agent::research(model, library, request)); }

    // The turn that the step `step` (from 0) added to the conversation.
    std::string observation(std::size_t step) const {
        // Step n's result is visible only in the request of step n + 1, so the run must have gone
        // on after it; otherwise at() throws. The list is kept in a local because turns refers
        // into it.
        const auto steps = model->steps();
        const auto& turns = steps.at(step + 1).turns;
        // The last turn is the closing instruction, so the newest result is the one before it.
        return turns.at(turns.size() - 2);
    }

    std::shared_ptr<ScriptedModel> model = std::make_shared<ScriptedModel>();
    std::shared_ptr<MemoryLibrary> library = std::make_shared<MemoryLibrary>();
    agent::AgentRequest request;
    std::mutex progressMutex;
    std::vector<std::string> progress;
};

TEST_F(ResearchTest, AnEmptyProjectShowsAnEmptyCatalogAndTheQuestion) {
    model->reply(R"({"answer": "  Nobody yet.  ", "sources": []})");
    const auto answer = run();
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(answer->answer, "Nobody yet.");
    EXPECT_EQ(answer->steps, 1U);
    EXPECT_FALSE(answer->nothing_found);
    EXPECT_FALSE(answer->general);

    const auto steps = model->steps();
    ASSERT_EQ(steps.size(), 1U);
    // The smallest request has three turns: the project, the question, and the instruction that
    // closes it. Results of later steps go in before the instruction, which leaves the first two
    // unchanged.
    EXPECT_EQ(steps[0].turns,
              (std::vector<std::string>{
                  "## Catalog of the project\n(the project has no records or documents yet)\n\n",
                  "## The question\nWho owns the budget?\n\n", std::string(kReplyOne)}));
    EXPECT_EQ(progress, std::vector<std::string>{"thinking|"});
}

TEST_F(ResearchTest, SmallProjectsAreGivenInFullAndReadsAreNotRepeated) {
    request.about = " Ann, 2026-03-02 ";
    request.history = "Q: before\nA: earlier";
    library->add("2026-03-01 Kickoff.md", "Ann owns the budget.", 120);
    library->add("notes.md", "Loose notes.");
    library->add("gone.md", "");
    library->files.erase("gone.md"); // listed but unreadable: left out silently
    library->transcripts["2026-03-01 Kickoff.md"] = "Ann: I will own the budget.";
    // The first name lacks its extension and differs in case, yet resolves to the catalog entry.
    // The record was already shown in full, so only a reference to it comes back; its transcript
    // is tracked separately and is given.
    model->reply(
        R"({"read": ["2026-03-01 kickoff"], "read_transcript": ["2026-03-01 Kickoff.md"]})");
    model->reply(R"({"answer": "Ann [1].", "sources": [{"file": "2026-03-01 Kickoff.md"}]})");

    const auto answer = run();
    ASSERT_TRUE(answer) << answer.error().display();
    EXPECT_EQ(answer->steps, 2U);
    ASSERT_EQ(answer->sources.size(), 1U);
    EXPECT_EQ(answer->sources[0], (Passage{.file = "2026-03-01 Kickoff.md",
                                           .project = "P",
                                           .heading = "",
                                           .text = "Ann owns the budget.",
                                           .score = 1.0}))
        << "an empty quote is filled from the text given";

    const auto steps = model->steps();
    EXPECT_EQ(steps[0].turns[0],
              "## About\nAnn, 2026-03-02\n\n"
              "## Every record and document of the project, in full\n\n"
              "### \"2026-03-01 Kickoff.md\" (a transcript of 120 chars can be read with "
              "read_transcript)\nAnn owns the budget.\n\n"
              "### \"notes.md\"\nLoose notes.\n\n");
    EXPECT_EQ(steps[0].turns[1], "## Earlier in this conversation\nQ: before\nA: earlier\n\n"
                                 "## The question\nWho owns the budget?\n\n");
    EXPECT_EQ(observation(0), "## read: \"2026-03-01 Kickoff.md\"\n(already given above)\n\n"
                              "## transcript: \"2026-03-01 Kickoff.md\"\n"
                              "Ann: I will own the budget.\n\n");
    // Progress shows the names as the model wrote them, whereas the headings of the results use
    // the catalog's spelling.
    EXPECT_EQ(progress,
              (std::vector<std::string>{"thinking|", "read|2026-03-01 kickoff",
                                        "transcript|2026-03-01 Kickoff.md", "thinking|"}));
}

TEST_F(ResearchTest, RepliesAreReadForTheirFirstJsonObject) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::string answer;
        bool nothingFound;
        std::uint32_t steps;
    };
    // A reply without a usable request gets one correction, and the second ends the run: plain
    // text then becomes the answer, and an object that asks for nothing means nothing was found.
    // "none" wins over an answer in the same object. Only the first JSON object counts, and braces
    // within its strings do not end it.
    const Case cases[] = {
        {"prose around a search object",
         {"Let me look. {\"search\": [\"budget owner\", \" \", 7]} Thanks.",
          R"({"answer": "Ann."})"},
         "Ann.",
         false,
         2},
        {"a braced text that is not JSON, then the answer",
         {R"({not json} and then {"answer": "Ann {really}", "x": "}"})"},
         "Ann {really}",
         false,
         1},
        {"plain text twice: a note, then the answer",
         {"I think Ann.", " Ann, surely. "},
         "Ann, surely.",
         false,
         2},
        {"an empty answer means nothing found", {R"({"answer": "   "})"}, "", true, 1},
        {"none", {R"({"none": true, "answer": "ignored"})"}, "", true, 1},
        {"an object that asks for nothing twice",
         {R"({"thoughts": 1})", R"({"search": []})"},
         "",
         true,
         2},
    };
    for (const auto& c : cases) {
        // A new model for each case, so replies left over from one cannot be used by the next and
        // the steps count from zero.
        model = std::make_shared<ScriptedModel>();
        for (const auto& reply : c.replies) {
            model->reply(reply);
        }
        const auto answer = run();
        ASSERT_TRUE(answer) << c.name << ": " << answer.error().display();
        EXPECT_EQ(answer->answer, c.answer) << c.name;
        EXPECT_EQ(answer->nothing_found, c.nothingFound) << c.name;
        EXPECT_EQ(answer->steps, c.steps) << c.name;
    }
}

// The one correction is shared by both kinds of mistake: after a note about plain text, an empty
// request gets no note of its own, and the same holds the other way round. The third scripted
// reply is there to show that it is not taken.
TEST_F(ResearchTest, NotesCorrectTheModelOnce) {
    model->reply("Probably Ann.");
    model->reply(R"({"read": []})");
    model->reply(R"({"answer": "Ann."})");
    ASSERT_TRUE(run());
    EXPECT_EQ(observation(0), "## Note\nYour last reply was not a JSON object. Reply with exactly "
                              "one of the objects described.\n\n");
    // The second correction is never given: the empty object ends the run.
    const auto steps = model->steps();
    EXPECT_EQ(steps.size(), 2U);

    model = std::make_shared<ScriptedModel>();
    model->reply(R"({"thoughts": "hm"})");
    model->reply("Ann, from memory.");
    const auto answer = run();
    ASSERT_TRUE(answer);
    EXPECT_EQ(observation(0), "## Note\nThat object was none of search / read / read_transcript / "
                              "answer. Reply with exactly one of them.\n\n");
    EXPECT_EQ(answer->answer, "Ann, from memory.");
}

TEST_F(ResearchTest, SearchesShowLabelledSnippets) {
    const std::string longText(1000, 'x');
    library->add("a.md", std::string(200000, 'a')); // too big to be given in full
    // The second text is 100 characters over the 900 that a snippet may have, and it has no
    // heading, so its label is the file name alone.
    library->hits["budget"] = {
        {.file = "a.md", .project = "P", .heading = "Money", .text = "Ann owns it.", .score = 0.9},
        {.file = "b.md", .project = "P", .heading = "", .text = longText, .score = 0.5},
    };
    model->reply(R"({"search": ["budget", "nothing here"]})");
    // Sources may be plain names or objects. Those with a name outside the catalog or of the wrong
    // type are dropped without failing the answer, and the quote that stays is trimmed.
    model->reply(R"({"answer": "Ann.", "sources": ["b.md", {"file": "a.md", "quote": " q "},
                     {"file": "missing.md"}, {"file": 3}, 4]})");
    const auto answer = run();
    ASSERT_TRUE(answer);
    EXPECT_EQ(model->steps()[0].turns[0],
              "## Catalog of the project\n- \"a.md\" (200000 chars)\n\n");
    EXPECT_EQ(observation(0),
              "## Search: budget\n- \"a.md › Money\"\nAnn owns it.\n\n- \"b.md\"\n" +
                  std::string(900, 'x') +
                  "\n\n## Search: nothing here\n(nothing found for this)\n\n");
    // Index 0 is the "thinking|" of the first step. The queries of one step are reported together
    // in a single line.
    EXPECT_EQ(progress[1], "search|budget · nothing here");
    // "b.md" is not in the catalog, so only the quoted source stays.
    ASSERT_EQ(answer->sources.size(), 1U);
    EXPECT_EQ(answer->sources[0].file, "a.md");
    EXPECT_EQ(answer->sources[0].text, "q");
}

TEST_F(ResearchTest, ReadsResolveNamesAndAreCapped) {
    library->add("2026-03-01 Plan.md", std::string(10000, 'p'), 0);
    library->add("2026-03-02 Plan review.md", "review");
    library->add("Other.txt", "other");
    // With no room for full texts even this small project is shown as a catalog, so the reads
    // below are not answered with "already given above" from the start.
    request.full_limit = 0;
    request.total_limit = 2000 + 15; // the live text below uses 15
    library->live = "Bob: we agreed.";
    // "PLAN" is part of two names and so finds neither. "other" is unique, and the third name
    // differs only in case. The fourth is the same file again, which is noticed after the name is
    // resolved.
    model->reply(R"({"read": ["PLAN", "other", "2026-03-01 plan.MD", "2026-03-01 Plan.md"],
                    "read_transcript": ["2026-03-01 Plan.md", "本次会议（实时）"]})");
    model->reply(R"({"search": ["more"]})");
    const auto answer = run();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->nothing_found) << "the budget is spent: the second step is the last";
    EXPECT_EQ(answer->steps, 2U);
    EXPECT_EQ(model->steps()[0].turns[1],
              "## The meeting in progress (\"本次会议（实时）\")\nBob: we agreed.\n\n"
              "## The question\nWho owns the budget?\n\n");
    // About 2000 characters are left when the long file is read, yet 4000 are given: a file is not
    // cut below that even when the total runs out. That overdraws the total and makes the next
    // step the last.
    EXPECT_EQ(observation(0),
              "## read: \"PLAN\"\n(no such file in the catalog; use the names exactly as "
              "listed)\n\n"
              "## read: \"Other.txt\"\nother\n\n"
              "## read: \"2026-03-01 Plan.md\"\n" +
                  std::string(4000, 'p') +
                  "\n[... cut here: the file is longer than 4000 characters]\n\n"
                  "## read: \"2026-03-01 Plan.md\"\n(already given above)\n\n"
                  "## transcript: \"2026-03-01 Plan.md\"\n(no transcript was kept for this "
                  "file)\n\n"
                  "## transcript: \"本次会议（实时）\"\nBob: we agreed.\n\n");
    EXPECT_EQ(model->steps()[1].turns.back(), kLastStep);
}

TEST_F(ResearchTest, ALongMeetingShowsItsTail) {
    std::string live;
    for (int i = 0; i < 9000; ++i) {
        // 9000 characters of three bytes each, the first 1000 different from the rest, so the last
        // 8000 are all the second character. Counting bytes would cut far earlier.
        live += i < 1000 ? "早" : "晚";
    }
    library->live = live;
    model->reply(R"({"read": ["本次会议（实时）"]})");
    model->reply(R"({"answer": "Soon.", "sources": ["本次会议（实时）"]})");
    const auto answer = run();
    ASSERT_TRUE(answer);
    std::string tail;
    for (int i = 0; i < 8000; ++i) {
        tail += "晚";
    }
    EXPECT_EQ(model->steps()[0].turns[1],
              "## The meeting in progress (\"本次会议（实时）\", last 8000 characters; read it for "
              "the rest)\n" +
                  tail + "\n\n## The question\nWho owns the budget?\n\n");
    EXPECT_EQ(observation(0), "## read: \"本次会议（实时）\"\n" + live + "\n\n")
        << "the whole meeting, since only its tail was given";
    ASSERT_EQ(answer->sources.size(), 1U);
    EXPECT_EQ(answer->sources[0].project, "本次会议");
    std::string head;
    for (int i = 0; i < 300; ++i) {
        head += "晚";
    }
    // A source without a quote takes the first 300 characters of the text first given for it. That
    // was the tail, so the characters from the start of the meeting do not appear, although the
    // whole text was read later.
    EXPECT_EQ(answer->sources[0].text, head) << "the first text given for it";
}

TEST_F(ResearchTest, TheSixthStepIsAlwaysTheLast) {
    // More replies than can be used, so it is the limit that ends the run and not an empty queue.
    for (int i = 0; i < 10; ++i) {
        model->reply(R"({"search": ["again"]})");
    }
    const auto answer = run();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->nothing_found);
    EXPECT_TRUE(answer->answer.empty());
    EXPECT_EQ(answer->steps, 6U);
    const auto steps = model->steps();
    ASSERT_EQ(steps.size(), 6U);
    EXPECT_EQ(steps[4].turns.back(), kReplyOne);
    EXPECT_EQ(steps[5].turns.back(), kLastStep);
    // Two opening turns, the results of the five earlier steps, and the closing instruction. The
    // model's own replies are not sent back as turns of their own.
    EXPECT_EQ(steps[5].turns.size(), 2U + 5U + 1U);

    model = std::make_shared<ScriptedModel>();
    for (int i = 0; i < 5; ++i) {
        model->reply(R"({"search": ["again"]})");
    }
    // On the last step there is no room for a correction, so plain text is taken as the answer
    // straight away.
    model->reply("Plain words on the last step.");
    const auto plain = run();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->answer, "Plain words on the last step.");
}

TEST_F(ResearchTest, FailuresEndTheRun) {
    model->reply(R"({"search": ["x"]})");
    model->reply(std::unexpected(CoreError::api("413: request too large")));
    // The model's error is passed on unchanged, even after a step that worked.
    EXPECT_EQ(run().error(), CoreError::api("413: request too large"));

    model = std::make_shared<ScriptedModel>();
    model->reply(" \n ");
    // A blank reply is an error, unlike an object with an empty answer, which means that nothing
    // was found.
    EXPECT_EQ(run().error(), CoreError::internal("the model returned nothing"));
}

TEST_F(ResearchTest, GeneralAnswersAreMarked) {
    request.allow_general = true;
    model->reply(R"({"answer": "Usually the CFO.", "general": true, "sources": []})");
    const auto answer = run();
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->general);
    // The permission reaches the model through the system prompt; the flag in its reply then marks
    // the answer.
    EXPECT_NE(model->steps()[0].system.find(R"({"answer": "...", "general": true, "sources": []})"),
              std::string::npos);
}

} // namespace
} // namespace pelnor
