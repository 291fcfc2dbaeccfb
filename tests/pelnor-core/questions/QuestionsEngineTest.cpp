/*
 * Drives a QuestionsEngine with a fake clock, a scripted chat model and a fixed passage list, so
 * detection, answers, rechecks and resets run without waiting for real time. Lines go in through
 * add_line, a tick that is due asks the model to extract questions, and the resulting items are
 * read back through items(). Scripted replies are used in the order they were queued, so they must
 * follow the engine's order of requests: classifier, extraction, then answers. An answer started
 * by a tick finishes in the background, so tests poll for its status.
 */
#include "../notes/FakeChatModel.h"
#include "FakeClock.h"
#include "FakePassages.h"

#include "questions/QuestionsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <format>
#include <thread>

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using test::FakeChatModel;
using test::FakeClock;
using test::FakePassages;

// Cases that run in a loop call SetUp again for a fresh engine and fresh fakes, so no items,
// replies or check times carry over.
class QuestionsEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<FakeClock>();
        engine = QuestionsEngine::create(clock);
        model = std::make_shared<FakeChatModel>();
        kb = std::make_shared<FakePassages>();
        engine->set_llm(model);
        engine->set_kb(kb);
    }

    // Adds 10 s first, enough for a check to be due at the default interval. In these tests the
    // result is true when the tick added an item or changed the last error, and false when nothing
    // was pending or the model only repeated a known question.
    bool tick() {
        clock->advance(10s);
        return engine->tick().get().value();
    }

    // Waits for the answer that a tick started in the background.
    template <class Done> QaItem first_item_once(Done done) {
        // Takes a new snapshot each round and returns only once the predicate holds, so the
        // predicate must name a state that the engine is sure to reach.
        while (true) {
            const auto items = engine->items();
            if (!items.empty() && done(items[0])) {
                return items[0];
            }
            std::this_thread::yield();
        }
    }

    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<QuestionsEngine> engine;
    std::shared_ptr<FakeChatModel> model;
    std::shared_ptr<FakePassages> kb;
};

// A line with a question marker costs one request, the extraction. Without a marker the classifier
// is asked first, and only a yes leads on to the extraction: " yes." passes despite the space and
// full stop, while "Yesterday" does not, so a mere prefix is not enough.
TEST_F(QuestionsEngineTest, ClassifierGatesTheExtraction) {
    struct Case {
        const char* line;
        const char* verdict; // nullptr: the markers skip the classifier
        std::size_t requests;
    };
    const Case cases[] = {
        {"Is the budget approved?", nullptr, 1},
        {"Tell me the budget figure", " yes.", 2},
        {"Tell me the budget figure", "Yesterday", 1},
    };
    for (const auto& c : cases) {
        SetUp();
        engine->set_auto_answer(false);
        engine->add_line(c.line);
        if (c.verdict) {
            model->answer(std::string(c.verdict));
        }
        // For "Yesterday" this reply stays unused, as the extraction is not requested.
        model->answer("NONE");
        (void)tick();
        const auto requests = model->requests();
        ASSERT_EQ(requests.size(), c.requests) << c.line;
        // Classifier and extraction both send the line as user text, so this holds whichever of
        // them came last.
        EXPECT_EQ(requests.back().user, c.line);
        if (c.verdict) {
            EXPECT_EQ(requests.front().timeoutSecs, 15.0);
        }
        EXPECT_TRUE(engine->items().empty());
    }
}

// Three extracted lines give two items, since "when do we ship" equals "When do we ship?" once
// case and question mark are set aside. Later checks compare with the stored items too, so a
// repeated "Who pays?" adds nothing.
TEST_F(QuestionsEngineTest, DetectedQuestionsBecomeItemsWithoutDuplicates) {
    engine->set_auto_answer(false);
    engine->add_line("When do we ship?");
    // The text after || is kept apart from the question and comes back through asked_as.
    model->answer("Q: When do we ship? || 我们什么时候发布？\nQ: when do we ship\nQ: Who pays?");
    EXPECT_TRUE(tick());
    const auto items = engine->items();
    ASSERT_EQ(items.size(), 2U);
    EXPECT_EQ(items[0].id, 1U);
    EXPECT_EQ(items[0].question, "When do we ship?");
    EXPECT_EQ(items[0].status, "pending");
    EXPECT_EQ(engine->asked_as(1), "我们什么时候发布？");
    EXPECT_EQ(items[1].question, "Who pays?");

    // The window keeps the last 120 s; the next check extracts from it all.
    clock->advance(50s);
    // The first line came at 0 s and the next check runs at 10 + 50 + 10 = 70 s, so that line is
    // still in the window and is sent again, joined to the new one by a space.
    engine->add_line("And what about testing?");
    model->answer("Q: Who pays?");
    EXPECT_FALSE(tick());
    EXPECT_EQ(model->requests().back().user, "When do we ship? And what about testing?");
    EXPECT_FALSE(tick()) << "nothing pending";
    EXPECT_EQ(model->requests().size(), 2U);
}

// A refusal drops the lines and lets checks go on, while an API failure holds back the next check.
// A later check that succeeds empties last_error.
TEST_F(QuestionsEngineTest, FailuresAreRecorded) {
    engine->add_line("Why is it slow?");
    // Both lines go out in one request, so its refusal counts as 1 chunk.
    engine->add_line("Why again?");
    model->answer(std::unexpected(CoreError::refused("unsafe")));
    EXPECT_TRUE(tick());
    EXPECT_EQ(engine->last_error(), "本机模型安全策略跳过了 1 段内容，其余照常 / 1 chunks "
                                    "skipped by the on-device guardrail, the rest continues");
    // The refused lines left the window: the next check sees only the new line.
    engine->add_line("How fast is it?");
    model->answer(std::unexpected(CoreError::api("HTTP 500")));
    EXPECT_TRUE(tick());
    EXPECT_EQ(model->requests().back().user, "How fast is it?");
    EXPECT_EQ(engine->last_error(), "问题提取失败 / extraction failed: api error: HTTP 500");
    // The next tick comes 10 s after the failure, inside the hold, and sends nothing. The extra 10
    // s and the following tick's own 10 s then bring the time to 30 s after it.
    engine->add_line("What now?");
    (void)tick();
    EXPECT_EQ(model->requests().size(), 2U) << "held back 20 s";
    clock->advance(10s);
    model->answer("NONE");
    EXPECT_TRUE(tick());
    EXPECT_EQ(engine->last_error(), "");

    engine->set_llm(nullptr);
    engine->add_line("Who?");
    EXPECT_TRUE(tick());
    EXPECT_EQ(engine->last_error(), "未配置 API Key / API key not set");
}

// While no passages are found, rechecks goes 1, 2, 3 with the status "waiting"; the fourth attempt
// asks the model anyway. Each round lasts 170 s plus the 10 s in tick(), 180 s in all, by which
// the next recheck is due.
TEST_F(QuestionsEngineTest, AnAnswerWithoutPassagesIsPutOffThenMadeFinal) {
    engine->add_line("What is the budget?");
    model->answer("Q: What is the budget?");
    (void)tick();
    auto item = first_item_once([](const QaItem& i) { return i.status == "waiting"; });
    EXPECT_EQ(item.rechecks, 1U);
    EXPECT_EQ(model->requests().size(), 1U) << "no answer request without passages";

    // Each recheck at its time puts it off again, until the fourth attempt is final.
    for (std::uint32_t round = 2; round <= 3; ++round) {
        clock->advance(170s);
        (void)tick();
        // The item is already "waiting" from the round before, so the count has to be tested as
        // well, or the old state would pass for the new one.
        item = first_item_once(
            [round](const QaItem& i) { return i.rechecks == round && i.status == "waiting"; });
        EXPECT_EQ(model->requests().size(), 1U);
    }
    clock->advance(170s);
    model->answer("Nothing on it.\n（非知识库）About 10k.");
    (void)tick();
    item = first_item_once([](const QaItem& i) { return i.status == "answered"; });
    // The mark opens the second line of the reply, not the first, and stays in the stored text.
    EXPECT_EQ(item.answer, "Nothing on it.\n（非知识库）About 10k.");
    EXPECT_FALSE(item.fromKb);
    const auto request = model->requests().back();
    EXPECT_TRUE(request.user.ends_with(
        "Reference passages:\n(none — the knowledge base is empty or has nothing related)\n"));
    EXPECT_NE(request.system.find("starts with \"（非知识库）\""), std::string::npos);
}

// ask() works without a tick and trims the question. Passages are numbered from 1 in the request,
// each headed by its first field and, if not empty, its third; the second field is not sent.
TEST_F(QuestionsEngineTest, AskAnswersFromPassages) {
    // Of these 1000 characters 900 reach the request, so a long passage is cut there.
    kb->passages = {{"plan.md", "Alpha", "Budget", std::string(1000, 'x'), 1.0},
                    {"live", "本次会议", "", "we said 10k", 0.5}};
    model->answer("It is 10k [1].");
    const auto item = engine->ask("  What is the budget? ").get();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->status, "answered");
    EXPECT_TRUE(item->fromKb);
    EXPECT_TRUE(item->manual);
    // The live passage is one of the two sources, but the answer cites only [1], which is plan.md.
    EXPECT_FALSE(item->fromLive);
    EXPECT_EQ(item->sources.size(), 2U);
    EXPECT_EQ(model->requests().back().user,
              "Question: What is the budget?\n\nReference passages:\n[1] (plan.md › Budget)\n" +
                  std::string(900, 'x') + "\n\n[2] (live)\nwe said 10k\n\n");
    EXPECT_EQ(engine->ask(" ").get().error(), CoreError::unavailable("empty question"));
    EXPECT_EQ(engine->answer(99).get().error(), CoreError::internal("no such question"));
}

// Runs one ask() per case. The number of requests must equal the number of scripted replies, so
// the case without replies also shows that the model is not asked.
TEST_F(QuestionsEngineTest, FinalAnswerOutcomes) {
    struct Case {
        const char* name;
        bool passages;
        bool general;
        std::vector<CoreResult<std::string>> replies;
        const char* status;
        const char* answer;
        bool fromKb;
        bool fromLive;
        std::size_t sources;
    };
    // Must outlive the table, whose cases hold only the pointer from c_str().
    const std::string nothing = "知识库中没有相关内容 / Nothing relevant in the knowledge base";
    // NO_KB counts as nothing found even when the model wraps it in asterisks.
    const Case cases[] = {
        {"no passages, no general answers",
         false,
         false,
         {},
         "none",
         nothing.c_str(),
         false,
         false,
         0},
        // The searched passages stay as the sources of the nothing-found answer.
        {"NO_KB", true, true, {std::string("**NO_KB**")}, "none", nothing.c_str(), false, false, 1},
        {"general mark",
         true,
         true,
         {std::string("（非知识库）guess")},
         "answered",
         "（非知识库）guess",
         false,
         false,
         1},
        {"live passage",
         true,
         true,
         {std::string("From the meeting [1]")},
         "answered",
         "From the meeting [1]",
         true,
         true,
         1},
        {"refused twice",
         true,
         true,
         {std::unexpected(CoreError::refused("a")), std::unexpected(CoreError::refused("b"))},
         "failed",
         "",
         false,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        engine->set_general_fallback(c.general);
        if (c.passages) {
            // Cases with passages share this one live passage, so fromLive tells whether the
            // answer rests on it: true for "[1]", false for the general mark.
            kb->passages = {{"live", "本次会议", "", "text", 1.0}};
        }
        for (const auto& reply : c.replies) {
            model->answer(reply);
        }
        const auto item = engine->ask("What is it?").get().value();
        EXPECT_EQ(item.status, c.status);
        EXPECT_EQ(item.answer, c.answer);
        EXPECT_EQ(item.fromKb, c.fromKb);
        EXPECT_EQ(item.fromLive, c.fromLive);
        EXPECT_EQ(item.sources.size(), c.sources);
        EXPECT_EQ(model->requests().size(), c.replies.size());
        // After the first refusal the engine asks again without the passages, so the last request
        // ends with the text for none found. Comparing through string_view compares the
        // characters, not the pointers.
        if (std::string_view(c.status) == "failed") {
            EXPECT_TRUE(item.error.starts_with("refused: 本机模型安全策略拒绝回答"));
            EXPECT_TRUE(model->requests().back().user.ends_with("nothing related)\n"));
        }
    }
}

// Ids start at 1 again after reset(), so the old and the new question share an id. Matching a late
// reply by id alone would put "old answer" on the new item.
TEST_F(QuestionsEngineTest, AnAnswerForTheOldSessionNeverLandsOnANewItem) {
    kb->passages = {{"a.md", "P", "", "text", 1.0}};
    auto held = model->hold();
    auto asking = engine->ask("Old question?");
    // The old request must have taken the held reply before the reset, or the new question's
    // request could take it instead.
    while (model->requests().empty()) {
        std::this_thread::yield();
    }
    engine->reset();
    model->answer("new answer");
    const auto fresh = engine->ask("New question?").get().value();
    EXPECT_EQ(fresh.id, 1U);
    // The old reply arrives after the new item was answered; its own caller gets an error.
    held.set(std::string("old answer"));
    EXPECT_EQ(asking.get().error(), CoreError::internal("no such question"));
    const auto items = engine->items();
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].question, "New question?");
    EXPECT_EQ(items[0].answer, "new answer");
}

TEST_F(QuestionsEngineTest, RebuildDetectsInChunksAndDatesQuestions) {
    std::vector<std::string> lines;
    std::vector<double> times;
    for (int i = 1; i <= 100; ++i) {
        lines.push_back(std::format("line {} about item{}?", i, i));
        times.push_back(1000.0 + i);
    }
    // With general answers off and no passages, the question found ends as "none" without an
    // answer request, which keeps the count at 3.
    engine->set_general_fallback(false);
    model->answer("NONE");
    model->answer("Q: What about item50?");
    model->answer("NONE");
    const auto items = engine->rebuild(lines, times).get().value();
    const auto requests = model->requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_TRUE(requests[1].user.starts_with("line 1 about item1?"));
    EXPECT_TRUE(requests[1].user.ends_with("line 80 about item80?"));
    EXPECT_TRUE(requests[2].user.starts_with("line 41 about"));
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items[0].askedAt, 1050.0);
    EXPECT_EQ(items[0].status, "none");

    model->answer("Q: What about item2?");
    // Three lines with two times do not pair up, so the question gets 0 instead of a time. The
    // item of the first rebuild is gone from the result.
    const auto untimed = engine->rebuild({"a?", "item2 b?", "c?"}, {1, 2}).get().value();
    ASSERT_EQ(untimed.size(), 1U);
    EXPECT_EQ(untimed[0].askedAt, 0.0);
}

// Auto answer stays off after both calls, which is why the last item is still "pending", while ids
// start again at 1.
TEST_F(QuestionsEngineTest, ResetAndForgetKeepTheSettings) {
    engine->set_auto_answer(false);
    engine->set_check_interval(1);
    engine->add_line("Why?");
    model->answer("Q: Why?");
    // Calls the engine's own tick, as the fixture's would add 10 s and hide the interval.
    clock->advance(3s);
    (void)engine->tick().get();
    EXPECT_EQ(engine->items().size(), 1U) << "the interval is at least 3 s";
    clock->advance(500ms);
    // The line came at 0 s, but the item is dated by the check at 3 s. A cut at 3.5 s leaves it
    // and a cut at 3 s removes it, so the given time is itself included.
    engine->forget_after(clock->now());
    EXPECT_EQ(engine->items().size(), 1U);
    engine->forget_after(clock->now() - 0.5);
    EXPECT_TRUE(engine->items().empty());
    engine->reset();
    engine->add_line("How?");
    model->answer("Q: How?");
    clock->advance(3s);
    (void)engine->tick().get();
    ASSERT_EQ(engine->items().size(), 1U);
    EXPECT_EQ(engine->items()[0].id, 1U);
    EXPECT_EQ(engine->items()[0].status, "pending");
}

// The lines go while their extraction request is under way. Its late outcome, a question or a
// failure, must then leave no item, no error and no hold on the next check.
TEST_F(QuestionsEngineTest, AChecksOutcomeIsDroppedWhenItsLinesWereRemoved) {
    struct Case {
        const char* name;
        bool reset; // else forget_after from the line on
        CoreResult<std::string> reply;
    };
    const Case cases[] = {
        {"reset", true, std::string("Q: Why is it slow?")},
        {"forget_after", false, std::string("Q: Why is it slow?")},
        {"reset with a failure", true, std::unexpected(CoreError::api("HTTP 500"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        engine->set_auto_answer(false);
        // The fake clock stands still between here and add_line, so this is the line's own time.
        const double lineAt = clock->now();
        engine->add_line("Why is it slow?");
        auto held = model->hold();
        clock->advance(10s);
        auto checking = engine->tick();
        // Makes sure the request is out before the lines are removed; otherwise there would be no
        // late outcome to drop.
        model->request_made(1).get().value();
        if (c.reset) {
            engine->reset();
        } else {
            engine->forget_after(lineAt);
        }
        held.set(c.reply);
        (void)checking.get();
        EXPECT_TRUE(engine->items().empty());
        EXPECT_EQ(engine->last_error(), "");

        // The next check runs at its time and its question is the first item.
        engine->add_line("How big is it?");
        model->answer("Q: How big is it?");
        // This check comes 10 s after the dropped one, less than the 20 s hold a recorded failure
        // would bring.
        EXPECT_TRUE(tick());
        const auto items = engine->items();
        ASSERT_EQ(items.size(), 1U);
        EXPECT_EQ(items[0].id, 1U);
        EXPECT_EQ(items[0].question, "How big is it?");
    }
}

TEST_F(QuestionsEngineTest, TicksArePacedAndExclusive) {
    engine->set_auto_answer(false);
    // Even with NaN, checks keep a 3 s pace: one is due at 3 s, none at 5 s, and the next at 6 s.
    engine->set_check_interval(std::nan(""));
    clock->advance(3s);
    EXPECT_FALSE(engine->tick().get().value()) << "nothing pending, but the check time moves";
    engine->add_line("Why?");
    clock->advance(2s);
    (void)engine->tick().get();
    EXPECT_TRUE(model->requests().empty()) << "2 s since the last check";

    auto held = model->hold();
    clock->advance(1s);
    auto first = engine->tick();
    model->request_made(1).get().value();
    engine->add_line("How?");
    // The interval is long past by now, so only the tick still running can make this one return
    // false.
    clock->advance(10s);
    EXPECT_FALSE(engine->tick().get().value()) << "returns at once while a tick runs";
    EXPECT_EQ(model->requests().size(), 1U);
    held.set(std::string("Q: Why?"));
    EXPECT_TRUE(first.get().value());
    ASSERT_EQ(engine->items().size(), 1U);
}

// answer() on an item that a tick is already answering neither waits for the reply nor sends a
// second request.
TEST_F(QuestionsEngineTest, AnswerWhileTheTickAnswersGivesTheItemAsItIs) {
    kb->passages = {{"a.md", "P", "", "The budget is 10k.", 1.0}};
    engine->add_line("What is the budget?");
    model->answer("Q: What is the budget?");
    auto held = model->hold();
    (void)tick();
    // Request 1 was the extraction. Waiting for request 2, the held answer, ensures that the item
    // is past "pending".
    model->request_made(2).get().value();
    const auto during = engine->answer(1).get().value();
    EXPECT_EQ(during.status, "answering");
    EXPECT_EQ(model->requests().size(), 2U);
    held.set(std::string("10k [1]."));
    const auto item = first_item_once([](const QaItem& i) { return i.status == "answered"; });
    EXPECT_EQ(item.answer, "10k [1].");
    EXPECT_TRUE(item.fromKb);
}

// recheck_all() makes the final attempt at once, so without passages the model is asked for
// general answers: 1 extraction and 2 answers make 3 requests.
TEST_F(QuestionsEngineTest, RecheckAllAnswersTheOpenQuestionsFinally) {
    engine->set_auto_answer(false);
    engine->add_line("Who pays? When do we ship?");
    model->answer("Q: Who pays?\nQ: When do we ship?");
    (void)tick();
    // Replaces matching text inside stored questions, even though "pays" is not a speaker here.
    engine->rename_speaker("pays", "funds");
    ASSERT_EQ(engine->questions(), (std::vector<std::string>{"Who funds?", "When do we ship?"}));
    model->answer("（非知识库）The client.");
    model->answer("（非知识库）In May.");
    engine->recheck_all().get().value();
    const auto items = engine->items();
    ASSERT_EQ(items.size(), 2U);
    for (const auto& item : items) {
        EXPECT_EQ(item.status, "answered") << item.question;
        // These items were not put off before, yet they end with the count that timed rechecks
        // reach just ahead of their final attempt.
        EXPECT_EQ(item.rechecks, 3U);
        EXPECT_FALSE(item.fromKb);
    }
    EXPECT_EQ(model->requests().size(), 3U);
    engine->recheck_all().get().value();
    EXPECT_EQ(model->requests().size(), 3U) << "nothing left open";
}

// An item from ask_once() has id 0 and stays out of the list. With no passages and general answers
// off it is settled without a request.
TEST_F(QuestionsEngineTest, AOneOffQuestionWithNothingFoundIsNotStored) {
    engine->set_general_fallback(false);
    const auto item = engine->ask_once(" Where is the plan? ", "", nullptr).get().value();
    EXPECT_EQ(item.id, 0U);
    EXPECT_EQ(item.question, "Where is the plan?");
    EXPECT_EQ(item.status, "none");
    EXPECT_EQ(item.answer, "知识库中没有相关内容 / Nothing relevant in the knowledge base");
    EXPECT_TRUE(item.manual);
    EXPECT_TRUE(engine->items().empty());
    EXPECT_TRUE(model->requests().empty());
    // Without a model the call is an error, not a nothing-found answer, although the search above
    // needed no request.
    engine->set_llm(nullptr);
    EXPECT_EQ(engine->ask_once("Where?", "", nullptr).get().error(),
              CoreError::unavailable("API key not set"));
}

} // namespace
} // namespace pelnor
