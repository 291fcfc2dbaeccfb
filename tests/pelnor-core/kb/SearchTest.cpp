// The searches of KnowledgeBase over the view, with and without vectors, and the live text.
#include "CoreLog.h"
#include "FakeEmbedding.h"
#include "KbTestSupport.h"

#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using kbtest::FakeLocalEmbedding;
using test::CoreLog;

class Search : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the fixture has released the knowledge base and
    // the embedder.
    kbtest::TempDir tmp;
    std::shared_ptr<KnowledgeBase> kb;
    std::shared_ptr<FakeLocalEmbedding> embedder = std::make_shared<FakeLocalEmbedding>();

    void SetUp() override {
        fs::create_directories(tmp / "docs/P");
        kb = KnowledgeBase::create(tmp / "docs", tmp / "index");
        // The order of adding matters to the tie tests, which expect c.md after the others and
        // before the live text.
        ASSERT_TRUE(kb->add_document("P", "a", "alpha plan"));
        ASSERT_TRUE(kb->add_document("P", "b", "beta plan plan notes"));
        ASSERT_TRUE(kb->add_document("P", "c", "gamma"));
    }

    // Expects the three documents of SetUp to be still without vectors, one passage each. The
    // records are cleared afterwards, so a test sees only the requests and log lines of its own
    // searches.
    void embed_all() {
        kb->set_embedder(embedder);
        ASSERT_EQ(kb->embed_pending().get().value(), 3u);
        embedder->calls.batches.clear();
        CoreLog::clear();
    }

    std::vector<Passage> hybrid(std::vector<std::string> queries, uint32_t k = 10) {
        auto result = kb->search_hybrid_any(std::move(queries), k).get();
        // ASSERT cannot be used in a function that returns a value, so a failed search is recorded
        // here and the test goes on with an empty list.
        EXPECT_TRUE(result);
        return result.value_or(std::vector<Passage>{});
    }
};

std::vector<std::string> files_of(const std::vector<Passage>& passages) {
    std::vector<std::string> out;
    for (const Passage& p : passages) {
        out.push_back(p.file);
    }
    return out;
}

TEST_F(Search, KeywordSearchReturnsRawScoresAndAtLeastOnePassage) {
    auto all = kb->search("plan", 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].project, "P");
    EXPECT_GT(all[0].score, 0.0);
    // A limit of 0 is raised to 1, in the hybrid search below as well.
    EXPECT_EQ(kb->search("plan", 0).size(), 1u);
    EXPECT_TRUE(kb->search("nothing", 5).empty());
    auto hybrid = kb->search_hybrid("plan", 0).get();
    ASSERT_TRUE(hybrid);
    EXPECT_EQ(hybrid->size(), 1u);
}

TEST_F(Search, WithoutVectorsHybridScoresAreKeywordScoresOverTheReference) {
    kb->set_embedder(embedder); // a source, but no stored vector of its model
    auto passages = hybrid({"gamma"});
    // The score is capped at the reference, which is why it can be compared with 1.0 exactly.
    ASSERT_EQ(passages.size(), 1u);
    // The only chunk with gamma, of average length or shorter: at or above the reference.
    EXPECT_EQ(passages[0].score, 1.0);
    EXPECT_TRUE(embedder->calls.batches.empty()); // nothing to compare with: no request
    auto plan = hybrid({"plan"});
    for (const Passage& p : plan) {
        EXPECT_LE(p.score, 1.0);
    }
}

TEST_F(Search, QueriesAreTrimmedAndNeighbouringRepeatsDropped) {
    embed_all();
    // " plan " equals its neighbour once trimmed and is dropped, and so is the empty query. The
    // last "plan" stays, because "budget" stands between it and the first.
    hybrid({"plan", " plan ", "", "budget", "plan"});
    ASSERT_EQ(embedder->calls.batches.size(), 1u);
    EXPECT_EQ(embedder->calls.batches[0], (std::vector<std::string>{"plan", "budget", "plan"}));
    EXPECT_EQ(embedder->calls.kinds.back(), EmbedKind::Query);

    embedder->calls.batches.clear();
    // With nothing left after trimming, the search succeeds with no passages and sends no request.
    EXPECT_TRUE(hybrid({" ", "\t"}).empty());
    EXPECT_TRUE(embedder->calls.batches.empty());
}

TEST_F(Search, VectorsLiftPassagesWithoutKeywordHits) {
    embed_all();
    // "gamma" only matches c by keywords; by vector too. A vector-only match of "alpha"
    // puts a above the rest.
    auto passages = hybrid({"alpha"});
    ASSERT_FALSE(passages.empty());
    EXPECT_EQ(passages[0].file, "a.md");
    // With both sides at their highest value, the mix is 1 whatever the weight between them.
    EXPECT_EQ(passages[0].score, 1.0); // best keyword value and best cosine
    for (const Passage& p : passages) {
        EXPECT_GE(p.score, 0.0);
        EXPECT_LE(p.score, 1.0);
    }
}

TEST_F(Search, AFailedQueryEmbeddingFallsBackToKeywordsAndWarnsOnce) {
    // Taken before any embedder is set, as the result to fall back to. The comparison below covers
    // the scores too: stored vectors must not lower a keyword value when the query has no vector.
    auto keywordsOnly = hybrid({"plan"});
    embed_all();
    embedder->calls.failOnCall = 0;
    auto passages = hybrid({"plan"});
    EXPECT_EQ(passages, keywordsOnly);
    EXPECT_EQ(CoreLog::lines(),
              (std::vector<std::pair<std::string, std::string>>{
                  {"WARN", "[kb] the question was not embedded, keywords alone: embedding: the "
                           "model returned no vector"}}));

    embedder->calls.failOnCall.reset();
    embedder->calls.batches.clear();
    // An answer with the wrong number of vectors is treated like a failed request.
    embedder->calls.wrongCountOnCall = 0;
    EXPECT_EQ(hybrid({"plan"}), keywordsOnly);
}

TEST_F(Search, InactiveProjectsAreNotSearchedButLiveChunksAlwaysAre) {
    kb->set_live_text("we talked about the zebra budget");
    // An empty selection means that no project is searched, not that all are.
    kb->set_active_projects({});
    EXPECT_TRUE(kb->search("plan", 5).empty());
    auto live = kb->search("zebra", 5);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0].project, "本次会议");
    EXPECT_EQ(live[0].file, "本次会议（实时）");
    EXPECT_EQ(hybrid({"zebra"}).at(0).score, 1.0);
    EXPECT_FALSE(kb->is_empty());
}

TEST_F(Search, LiveChunksComeLastAndTiesKeepViewOrder) {
    // The live chunk has the same text as c.md, so both score the same and only the view order
    // decides.
    kb->set_live_text("gamma");
    auto passages = hybrid({"gamma"});
    EXPECT_EQ(files_of(passages), (std::vector<std::string>{"c.md", "本次会议（实时）"}));
    EXPECT_EQ(passages[0].score, passages[1].score);
}

TEST_F(Search, NewLiveTextSearchesAsAFullRebuildWould) {
    embed_all();
    kb->set_live_text("plan for the gamma launch\n\nalpha review");
    // Both results are taken before rebuild_view, so they come from the view as set_live_text left
    // it. Files, scores and order must match those after the rebuild.
    auto afterLive = hybrid({"plan", "alpha"});
    auto keywords = kb->search("plan gamma", 10);
    kb->rebuild_view();
    EXPECT_EQ(hybrid({"plan", "alpha"}), afterLive);
    EXPECT_EQ(kb->search("plan gamma", 10), keywords);
    // Three documents and one live chunk: the two paragraphs of the live text stay together.
    EXPECT_EQ(kb->view()->size(), 4u);
}

TEST(LiveText, ChunksTheTranscriptLikeADocument) {
    kbtest::TempDir tmp;
    auto kb = KnowledgeBase::create(tmp / "docs", tmp / "index");
    kb->set_live_text("line one\nline two\nline three");
    EXPECT_EQ(kb->live_chunks(), 1u);
    // The Q&A section is left out of the chunks: the count stays at 1 and a search for its text
    // finds nothing.
    kb->set_live_text("# Agenda\nitem\n\n## 问答 / Q&A\nsecret answer\n");
    EXPECT_EQ(kb->live_chunks(), 1u);
    EXPECT_EQ(kb->live_chunk_list().at(0).heading, "Agenda");
    EXPECT_TRUE(kb->search("secret", 1).empty());
    // Blank text removes the earlier live chunk instead of keeping it, and without documents the
    // knowledge base is empty again.
    kb->set_live_text("  \n ");
    EXPECT_EQ(kb->live_chunks(), 0u);
    EXPECT_TRUE(kb->is_empty());
    // Nothing of the live text is written anywhere.
    EXPECT_FALSE(kbtest::readFile(tmp / "index/默认/index.json").contains("Agenda"));
}

} // namespace
} // namespace pelnor
