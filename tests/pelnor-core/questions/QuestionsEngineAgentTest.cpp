/*
 * Runs the questions engine with its agent on and everything around it faked: the clock, the chat
 * model, the agent's model, the document library and the keyword search. An asked question goes to
 * the agent first, which takes scripted replies step by step until one of them is an answer; if
 * the agent fails or can't be used, the chat model answers from the keyword passages. Replies have
 * to be queued before the question is asked. Which path was taken shows in the requests the two
 * models kept and in the log.
 */
#include "../agent/AgentFakes.h"
#include "../llm/LlmTestSupport.h"
#include "../notes/FakeChatModel.h"
#include "CoreLog.h"
#include "FakeClock.h"
#include "FakePassages.h"

#include "questions/QuestionsEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pelnor {
namespace {

using namespace std::chrono_literals;
using namespace test;

// The text an item gets as its answer when its status is "none".
constexpr std::string_view kNothingFound =
    "知识库中没有相关内容 / Nothing relevant in the knowledge base";

// The progress texts that reach a sink.
class StatusSink final : public TextSink {
public:
    void on_status(const std::string& text) override {
        std::lock_guard lock(mutex);
        statuses.push_back(text);
    }
    void on_text(const std::string& delta) override {
        std::lock_guard lock(mutex);
        texts.push_back(delta);
    }
    // Guards both lists while the sink is being called. The tests read them without the lock, so
    // they have to wait for the item first.
    std::mutex mutex;
    std::vector<std::string> statuses;
    std::vector<std::string> texts;
};

// SetUp connects whatever the members below point to at that moment. Tests that go through several
// cases replace the fakes and then call SetUp again by hand, which also creates a new engine; the
// clock is kept.
class QuestionsEngineAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is shared by the whole process. Without this, lines from an earlier test or case
        // would break the comparisons with complete lists of log lines.
        CoreLog::clear();
        engine = QuestionsEngine::create(clock);
        engine->set_llm(chat);
        engine->set_agent_model(agentModel);
        kb->library = library;
        // The keyword passage and the library's document have different names and texts, so the
        // sources of an item tell which path produced it.
        kb->passages = {{.file = "kw.md", .project = "P", .heading = "", .text = "Keyword hit."}};
        engine->set_kb(kb);
        engine->set_agent(true);
        library->add("2026-03-01 Kickoff.md", "Ann owns the budget.");
    }

    QaItem ask(std::string question) { return await(engine->ask(std::move(question))).value(); }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<QuestionsEngine> engine;
    std::shared_ptr<FakeChatModel> chat = std::make_shared<FakeChatModel>();
    std::shared_ptr<ScriptedModel> agentModel = std::make_shared<ScriptedModel>();
    std::shared_ptr<MemoryLibrary> library = std::make_shared<MemoryLibrary>();
    std::shared_ptr<FakePassages> kb = std::make_shared<FakePassages>();
};

TEST_F(QuestionsEngineAgentTest, AskedQuestionsGoToTheAgentFirst) {
    engine->set_agent_context("Ann, today 2026-03-02");
    engine->set_language("German");
    agentModel->reply(R"({"search": ["budget"]})");
    // The model names the file in lower case and without its ending, and the engine still finds
    // "2026-03-01 Kickoff.md". As no quote is given, the source carries the text of the document
    // itself.
    agentModel->reply(R"({"answer": "Ann [1].", "sources": [{"file": "2026-03-01 kickoff"}]})");

    const auto item = ask("  Who owns the budget?  ");
    EXPECT_EQ(item.status, "answered");
    EXPECT_EQ(item.answer, "Ann [1].");
    ASSERT_EQ(item.sources.size(), 1U);
    EXPECT_EQ(item.sources[0].file, "2026-03-01 Kickoff.md");
    EXPECT_EQ(item.sources[0].text, "Ann owns the budget.");
    EXPECT_TRUE(item.fromKb);
    EXPECT_FALSE(item.fromLive);
    EXPECT_TRUE(chat->requests().empty()) << "no keyword answer was needed";

    const auto steps = agentModel->steps();
    ASSERT_EQ(steps.size(), 2U);
    // The context set on the engine opens the first turn. The question stands in a turn after it,
    // without the spaces it was asked with.
    EXPECT_TRUE(steps[0].turns[0].starts_with("## About\nAnn, today 2026-03-02\n\n"));
    EXPECT_EQ(steps[0].turns[1], "## The question\nWho owns the budget?\n\n");
    EXPECT_NE(steps[0].system.find("2. Answer in German,"), std::string::npos);
    EXPECT_NE(steps[0].system.find(R"("general": true)"), std::string::npos)
        << "asked questions are final, and the general fallback is on";
    EXPECT_EQ(CoreLog::lines("INFO"),
              std::vector<std::string>{"[qa] agent: 2 step(s), 1 source(s)"});
}

TEST_F(QuestionsEngineAgentTest, AgentOutcomes) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::string answer;
        std::string status;
        bool fromKb;
    };
    // An answer counts as coming from the knowledge base only if it has sources. One from general
    // knowledge loses those it names and gets the mark in front, unless the mark already stands
    // somewhere in the text. A reply that isn't JSON is asked for once more; the second one is
    // then taken as the answer, trimmed.
    const Case cases[] = {
        {"nothing found", {R"({"none": true})"}, std::string(kNothingFound), "none", false},
        {"general knowledge",
         {R"({"answer": "Usually the CFO.", "general": true, "sources": ["2026-03-01 Kickoff.md"]})"},
         "（非知识库）Usually the CFO.",
         "answered",
         false},
        {"general knowledge already marked",
         {R"({"answer": "KB has nothing. （非知识库）The CFO.", "general": true})"},
         "KB has nothing. （非知识库）The CFO.",
         "answered",
         false},
        {"an answer without sources", {R"({"answer": "Ann."})"}, "Ann.", "answered", false},
        {"garbage twice becomes the answer",
         {"no json", " still no json "},
         "still no json",
         "answered",
         false},
    };
    for (const auto& c : cases) {
        agentModel = std::make_shared<ScriptedModel>();
        library = std::make_shared<MemoryLibrary>();
        kb = std::make_shared<FakePassages>();
        chat = std::make_shared<FakeChatModel>();
        // Has to come after the fakes are replaced: the new engine is handed the current pointers,
        // and would otherwise go on using those of the previous case.
        SetUp();
        for (const auto& reply : c.replies) {
            agentModel->reply(reply);
        }
        const auto item = ask("Who owns the budget?");
        EXPECT_EQ(item.answer, c.answer) << c.name;
        EXPECT_EQ(item.status, c.status) << c.name;
        EXPECT_EQ(item.fromKb, c.fromKb) << c.name;
        EXPECT_TRUE(item.sources.empty()) << c.name;
        EXPECT_TRUE(chat->requests().empty()) << c.name;
    }
}

TEST_F(QuestionsEngineAgentTest, AFailedAgentLeavesTheAnswerToTheKeywordSearch) {
    struct Case {
        CoreResult<std::string> reply;
        std::string warning;
    };
    // An API error, a refusal and a blank reply end the same way. The blank one arrives as a
    // success and is turned into an error by the engine, so it doesn't become an empty answer.
    const Case cases[] = {
        {std::unexpected(CoreError::api("500: boom")),
         "[qa] agent failed, answering from keyword search instead: api error: 500: boom"},
        {std::unexpected(CoreError::refused("I cannot help with that")),
         "[qa] agent failed, answering from keyword search instead: refused: I cannot help "
         "with that"},
        {"  ", "[qa] agent failed, answering from keyword search instead: internal error: the "
               "model returned nothing"},
    };
    for (const auto& c : cases) {
        agentModel = std::make_shared<ScriptedModel>();
        library = std::make_shared<MemoryLibrary>();
        kb = std::make_shared<FakePassages>();
        chat = std::make_shared<FakeChatModel>();
        SetUp();
        agentModel->reply(c.reply);
        chat->answer("From keywords [1].");
        const auto item = ask("Who owns the budget?");
        EXPECT_EQ(item.status, "answered") << c.warning;
        EXPECT_EQ(item.answer, "From keywords [1].") << c.warning;
        EXPECT_EQ(item.sources, kb->passages) << c.warning;
        EXPECT_EQ(agentModel->steps().size(), 1U) << "no second run for an error that is not size";
        EXPECT_EQ(CoreLog::lines("WARN"), std::vector<std::string>{c.warning});
    }
}

TEST_F(QuestionsEngineAgentTest, ARequestTooLongIsTriedOnceMoreWithLess) {
    // 50000 characters fit the full-text budget of the first run but not the 30000 of the second,
    // so the second run sends the catalog instead of the documents.
    library->add("2026-02-01 Long.md", std::string(50000, 'l'));
    agentModel->reply(std::unexpected(CoreError::api("413: request too large")));
    agentModel->reply(R"({"answer": "Ann."})");
    EXPECT_EQ(ask("Who owns the budget?").answer, "Ann.");
    const auto steps = agentModel->steps();
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_TRUE(steps[0].turns[0].starts_with("## Every record and document of the project"));
    EXPECT_TRUE(steps[1].turns[0].starts_with("## Catalog of the project"))
        << "the second run's full-text budget is 30000 characters";
    EXPECT_EQ(CoreLog::lines("WARN"),
              std::vector<std::string>{"[qa] agent: the request was too long for the model, "
                                       "trying again with less: api error: 413: request too "
                                       "large"});

    // A second failure falls back to the keyword answer.
    agentModel->reply(std::unexpected(CoreError::api("413: request too large")));
    // Worded differently from the first error, so that the warning shows which one it quotes: the
    // failure of the second run.
    agentModel->reply(std::unexpected(CoreError::api("413: still too large")));
    chat->answer("From keywords.");
    EXPECT_EQ(ask("Who else?").answer, "From keywords.");
    EXPECT_EQ(CoreLog::lines("WARN").back(), "[qa] agent failed, answering from keyword "
                                             "search instead: api error: 413: still too "
                                             "large");
}

TEST_F(QuestionsEngineAgentTest, OneOffQuestionsCarryHistoryAndProgress) {
    const auto sink = std::make_shared<StatusSink>();
    agentModel->reply(R"({"read": ["2026-03-01 Kickoff.md"]})");
    agentModel->reply(R"({"answer": "Still Ann."})");
    const auto item =
        await(engine->ask_once(" And now? ", "Q: Who owns the budget?\nA: Ann.", sink)).value();
    // A one-off question is not kept: its id is 0 and the engine's list stays empty.
    EXPECT_EQ(item.id, 0U);
    EXPECT_TRUE(item.manual);
    EXPECT_EQ(item.answer, "Still Ann.");
    EXPECT_TRUE(engine->items().empty());
    EXPECT_EQ(agentModel->steps()[0].turns[1],
              "## Earlier in this conversation\nQ: Who owns the budget?\nA: Ann.\n\n"
              "## The question\nAnd now?\n\n");
    // A status is a kind and a detail with "|" between them, and "thinking" leaves the detail
    // empty. There is one before either model step, with the file being read in between. The
    // answer itself isn't sent to the sink as text.
    EXPECT_EQ(sink->statuses,
              (std::vector<std::string>{"thinking|", "read|2026-03-01 Kickoff.md", "thinking|"}));
    EXPECT_TRUE(sink->texts.empty());
}

TEST_F(QuestionsEngineAgentTest, TheAgentAnswersOnlyWhenAskedAndUsable) {
    // Detected questions are answered from the keyword search, never by the agent.
    engine->add_line("Who owns the budget?");
    // Two chat answers are needed here: the first is the extracted question in the "Q: " form, the
    // second the answer to it.
    chat->answer("Q: Who owns the budget?");
    chat->answer("Ann [1].");
    // The engine takes its time from the fake clock, so moving it forward replaces real waiting
    // before the tick.
    clock->advance(10s);
    ASSERT_TRUE(await(engine->tick()).value());
    // The tick may be done before the answer to the question it found, so its future isn't enough
    // to wait for.
    while (engine->items().empty() || engine->items()[0].status != "answered") {
        std::this_thread::yield();
    }

    // Nor when the agent is off, or its model cannot be used.
    engine->set_agent(false);
    chat->answer("Off [1].");
    EXPECT_EQ(ask("Who pays?").answer, "Off [1].");
    engine->set_agent(true);
    agentModel->usable = false;
    chat->answer("Unusable [1].");
    EXPECT_EQ(ask("Who pays now?").answer, "Unusable [1].");
    // Switched back on so that the missing library is the one remaining reason to pass over the
    // agent. The fake returns its library member at the time of the call, so clearing it works
    // without another set_kb.
    agentModel->usable = true;
    kb->library = nullptr;
    chat->answer("No library [1].");
    EXPECT_EQ(ask("Who pays then?").answer, "No library [1].");
    // Covers the four questions together: the agent's model was not called for any of them.
    EXPECT_TRUE(agentModel->steps().empty());
}

} // namespace
} // namespace pelnor
