/*
 * Sends questions through the engine, the agent and the real model client to a scripted HTTP
 * server on the same machine, with a knowledge base built from a temporary folder. Other than with
 * the fakes, this covers the request as it is sent, the reading of the replies and the search over
 * an index. Replies are scripted before the question is asked, and the server's stored requests
 * show what the model was given.
 */
#include "../llm/LlmTestSupport.h"

#include "agent/LlmAgentModel.h"
#include "notes/LlmChatModel.h"
#include "questions/KnowledgeBaseSource.h"
#include "questions/QuestionsEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using namespace test;

// The research agent through the real client against a loopback provider, over a real
// knowledge base.
class QuestionsEngineLoopbackTest : public ::testing::Test {
protected:
    QuestionsEngineLoopbackTest() {
        std::string pattern = (fs::temp_directory_path() / "pelnor-qa-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a string it may change.
        // A failure is thrown because the ASSERT macros return from the function, which a
        // constructor doesn't allow.
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        tmp = pattern;
        fs::create_directories(tmp / "kb" / "Plans");
        std::ofstream(tmp / "kb" / "Plans" / "2026-03-01 Kickoff.md")
            << "# Budget\nAnn owns the budget for May.\n";
        // The index lies beside the document folder, not in it, so its files can't turn up as
        // documents.
        kb = KnowledgeBase::create((tmp / "kb").string(), (tmp / "index").string());
        kb->set_active_projects({"Plans"});

        // Both models share one client, so keyword answers would reach the same server and show in
        // its request count.
        const auto client = LlmClient::create(config_for(server));
        engine->set_llm(LlmChatModel::wrap(client));
        engine->set_agent_model(agent::LlmAgentModel::wrap(client));
        engine->set_kb(std::make_shared<KnowledgeBaseSource>(kb));
        engine->set_agent(true);
    }

    ~QuestionsEngineLoopbackTest() override {
        std::error_code ec;
        // With an error code, a failed removal doesn't throw out of the destructor, which would
        // end the test program.
        fs::remove_all(tmp, ec);
    }

    // The user text of a request.
    static std::string user_of(const FakeHttpServer::Request& request) {
        return body_of(request)["messages"][1]["content"].get<std::string>();
    }

    fs::path tmp;
    FakeHttpServer server;
    std::shared_ptr<KnowledgeBase> kb;
    std::shared_ptr<QuestionsEngine> engine = QuestionsEngine::create();
};

TEST_F(QuestionsEngineLoopbackTest, TheAgentSearchesAndAnswersWithSources) {
    // The first reply has a word of prose before its JSON and is still understood as a search.
    server.script("POST", "/v1/chat/completions",
                  {json_reply(200, completion("Looking. {\"search\": [\"budget May\"]}")),
                   json_reply(200, completion(R"({"answer": "Ann [1].", "sources": )"
                                              R"([{"file": "2026-03-01 kickoff.md", )"
                                              R"("quote": "Ann owns the budget for May."}]})"))});
    const auto item = await(engine->ask("Who owns the budget?")).value();
    EXPECT_EQ(item.status, "answered");
    EXPECT_EQ(item.answer, "Ann [1].");
    ASSERT_EQ(item.sources.size(), 1U);
    // With a quote given, the source holds the quoted sentence instead of the whole document. The
    // file name is corrected to the one on disk.
    EXPECT_EQ(item.sources[0], (Passage{.file = "2026-03-01 Kickoff.md",
                                        .project = "Plans",
                                        .heading = "",
                                        .text = "Ann owns the budget for May.",
                                        .score = 1.0}));
    EXPECT_TRUE(item.fromKb);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    // The project is small enough to be sent in full with the first request, before the agent has
    // searched for anything.
    EXPECT_TRUE(
        user_of(requests[0])
            .starts_with(
                "## Every record and document of the project, in full\n\n"
                "### \"2026-03-01 Kickoff.md\"\n# Budget\nAnn owns the budget for May.\n\n\n"
                "## The question\nWho owns the budget?\n\n"));
    // The second request carries the hits of the search, named by file and by the heading they
    // stand under.
    EXPECT_NE(user_of(requests[1])
                  .find("## Search: budget May\n- \"2026-03-01 Kickoff.md › "
                        "Budget\"\n"),
              std::string::npos)
        << user_of(requests[1]);
}

TEST_F(QuestionsEngineLoopbackTest, TooLongForTheModelThenAnsweredWithLess) {
    server.script("POST", "/v1/chat/completions",
                  {json_reply(413, R"({"error": {"message": "request too large"}})"),
                   json_reply(200, completion(R"({"none": true})"))});
    const auto item = await(engine->ask("Who owns the budget?")).value();
    EXPECT_EQ(item.status, "none");
    EXPECT_EQ(item.answer, "知识库中没有相关内容 / Nothing relevant in the knowledge base");
    // The refused request and its repetition. "none" is a result, not a failure, so no keyword
    // answer follows as a third.
    EXPECT_EQ(server.requests().size(), 2U);
}

TEST_F(QuestionsEngineLoopbackTest, AnEmptyProjectEndsWithNothingFound) {
    ASSERT_TRUE(kb->create_project("Empty"));
    kb->set_active_projects({"Empty"});
    engine->set_general_fallback(false);
    server.script("POST", "/v1/chat/completions",
                  {json_reply(200, completion(R"({"none": true})"))});
    const auto item = await(engine->ask("Who owns the budget?")).value();
    EXPECT_EQ(item.status, "none");
    EXPECT_TRUE(item.sources.empty());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    // With no documents to send, the first request holds a catalog that says so in words, and the
    // model's "none" ends the matter after that single request.
    EXPECT_TRUE(
        user_of(requests[0])
            .starts_with(
                "## Catalog of the project\n(the project has no records or documents yet)\n\n"));
}

} // namespace
} // namespace pelnor
