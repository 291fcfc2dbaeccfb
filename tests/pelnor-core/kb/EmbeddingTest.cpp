// The embedding source and the background embedding pass.
#include "CoreLog.h"
#include "FakeEmbedding.h"
#include "KbTestSupport.h"

#include "kb/IndexJson.h"
#include "kb/KnowledgeBase.h"

#include <gtest/gtest.h>

#include <format>
#include <map>

namespace pelnor {
namespace {

namespace fs = std::filesystem;
using kbtest::FakeApiEmbedding;
using kbtest::FakeLocalEmbedding;
using test::CoreLog;
using Lines = std::vector<std::string>;

const std::string kNoSource =
    "no embedding model on the device and none from the API / 没有可用的向量模型";

// The tests keep their own pointers to the fakes, so they can change a provider, set a hook or
// read the recorded calls after kb has received them. kb is null until open() has run.
class Embedding : public ::testing::Test {
protected:
    kbtest::TempDir tmp;
    fs::path root = tmp / "docs";
    fs::path index = tmp / "index";
    std::shared_ptr<KnowledgeBase> kb;
    std::shared_ptr<FakeLocalEmbedding> local = std::make_shared<FakeLocalEmbedding>();
    std::shared_ptr<FakeApiEmbedding> api = std::make_shared<FakeApiEmbedding>();

    // Project P with `n` one-chunk documents.
    void open(std::size_t n) {
        // The documents are written before the knowledge base is created, which then finds them on
        // opening. Names are padded to three digits, so up to 1000 of them sort in number order
        // and the first batch begins with passage 0.
        for (std::size_t i = 0; i < n; ++i) {
            kbtest::write(root / "P" / std::format("d{:03}.md", i), std::format("passage {}", i));
        }
        fs::create_directories(root / "P");
        kb = KnowledgeBase::create(root, index);
        // Drops what opening may have logged, so that tests can count the lines of the pass alone.
        CoreLog::clear();
    }
    Index stored() { return *kb::parse_index(kbtest::readFile(index / "P/index.json")); }
    // Counts vectors in the file on disk. Called from a hook, it shows how much a running pass has
    // saved so far.
    std::size_t stored_vectors() {
        std::size_t n = 0;
        for (const Chunk& chunk : stored().chunks) {
            n += chunk.vec.empty() ? 0 : 1;
        }
        return n;
    }
};

TEST_F(Embedding, SourceChoice) {
    open(1);
    EXPECT_FALSE(kb->embed_source());
    // A blank model name falls back to the default one, and spaces around a name are trimmed. The
    // "api:" in front of the key keeps API models apart from local ones, whose key is their plain
    // id.
    kb->set_llm(api, "  ");
    ASSERT_TRUE(kb->embed_source());
    EXPECT_EQ(kb->embed_source()->model_key(), "api:text-embedding-3-small");
    kb->set_llm(api, " small-3 ");
    EXPECT_EQ(kb->embed_source()->model_key(), "api:small-3");
    kb->set_embedder_paused(true); // no local model: the API still serves
    EXPECT_EQ(kb->embed_source()->model_key(), "api:small-3");
    // The API is a source only while the client is available and its provider offers embeddings,
    // which "anthropic" does not here.
    api->providerName = "anthropic";
    EXPECT_FALSE(kb->embed_source());
    api->providerName = "openai";
    api->available = false;
    EXPECT_FALSE(kb->embed_source());
    api->available = true;

    kb->set_embedder(local);
    // The API is available again by now, yet a paused local model is not replaced by it. Its
    // vectors would be stored under another key and the documents embedded all over again.
    EXPECT_FALSE(kb->embed_source()); // paused
    kb->set_embedder_paused(false);
    EXPECT_EQ(kb->embed_source()->model_key(), "bge-m3-q4_k_m");
    kb->set_embedder(nullptr);
    kb->set_vector_share("", "mac", " bge-m3-q4_k_m ");
    EXPECT_FALSE(kb->embed_source()); // a local model is named but not loaded
}

TEST_F(Embedding, NoSourceFails) {
    open(1);
    auto result = kb->embed_pending().get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CoreError::unavailable(kNoSource));
}

TEST_F(Embedding, EmbedsInBatchesOf32AndSavesTheVectors) {
    open(70);
    kb->set_embedder(local);
    EXPECT_EQ(kb->vectors_pending(), 70u);
    EXPECT_EQ(kb->embed_pending().get().value(), 70u);
    // 70 passages go out as 32 + 32 + 6, so the last batch is simply what remains.
    EXPECT_EQ(local->calls.batch_sizes(), (std::vector<std::size_t>{32, 32, 6}));
    EXPECT_EQ(local->calls.kinds.front(), EmbedKind::Passage);
    // The heading goes in front of the text with a newline between them. These documents have no
    // heading, which leaves the newline at the start.
    EXPECT_EQ(local->calls.batches[0][0], "\npassage 0");
    EXPECT_EQ(stored_vectors(), 70u);
    EXPECT_EQ(stored().embed_model, "bge-m3-q4_k_m");
    EXPECT_EQ(kb->vectors_pending(), 0u);
    EXPECT_EQ(kb->files().at(0).embedded, 1u);
    Lines lines = CoreLog::matching("[kb] embedd");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[kb] embedding 70 passages with bge-m3-q4_k_m");
    EXPECT_TRUE(lines[1].starts_with("[kb] embedded 70 passages in ")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" s")) << lines[1];
    EXPECT_EQ(kb->embed_pending().get().value(), 0u); // nothing left, nothing logged
    EXPECT_EQ(CoreLog::matching("[kb] embedd").size(), 2u);
}

TEST_F(Embedding, CheckpointsMakeVectorsSearchableDuringThePass) {
    open(300);
    kb->set_embedder(local);
    std::size_t vectorsSeenAtCall9 = 0;
    // Calls count from 0, so call 8 is the ninth. It starts after 8 × 32 = 256 passages have been
    // answered, and the remaining 44 are saved at the end.
    local->calls.hook = [&](std::size_t call) {
        if (call == 8) {
            // 256 passages were sent in the first 8 batches: they are saved by now.
            vectorsSeenAtCall9 = stored_vectors();
        }
    };
    EXPECT_EQ(kb->embed_pending().get().value(), 300u);
    EXPECT_EQ(vectorsSeenAtCall9, 256u);
}

TEST_F(Embedding, CheckpointsOfALargeKnowledgeBaseComeAtAnEighthOfItsChunks) {
    // 4,000 chunks: a checkpoint waits for 500 sent passages, not 256, so that the pass does
    // not rewrite the whole index every 256 passages.
    open(4000);
    kb->set_embedder(local);
    std::map<std::size_t, std::size_t> storedAtCall;
    local->calls.hook = [&](std::size_t call) {
        if (call == 8 || call == 15 || call == 16) {
            storedAtCall[call] = stored_vectors();
        }
    };
    EXPECT_EQ(kb->embed_pending().get().value(), 4000u);
    EXPECT_EQ(storedAtCall[8], 0u);    // 256 sent
    EXPECT_EQ(storedAtCall[15], 0u);   // 480 sent
    // 4000 / 8 = 500. After 15 batches 480 passages are done, which is too few. The 16th brings
    // them to 512, and all of those are saved, not just 500.
    EXPECT_EQ(storedAtCall[16], 512u); // saved after the 16th batch
    EXPECT_EQ(stored_vectors(), 4000u);
}

TEST_F(Embedding, ACheckpointKeepsTheKeywordStatisticsAndPublishesTheVectors) {
    open(300);
    const auto keywordsBefore = kb->view()->projects()->keywords();
    // Searched by words alone, so the same hits must come back in the same order once every chunk
    // has a vector.
    const auto hitsBefore = kb->search("passage 7", 5);
    kb->set_embedder(local);
    std::shared_ptr<const SearchView> atCheckpoint;
    local->calls.hook = [&](std::size_t call) {
        // The view taken here stays as it was at the checkpoint while the pass goes on. That is
        // why 256 vectors can still be counted in it after all 300 are done.
        if (call == 8) {
            atCheckpoint = kb->view();
        }
    };
    EXPECT_EQ(kb->embed_pending().get().value(), 300u);
    ASSERT_TRUE(atCheckpoint);
    std::size_t searchable = 0;
    for (uint32_t i = 0; i < atCheckpoint->size(); ++i) {
        searchable += atCheckpoint->dims(i) != 0 ? 1 : 0;
    }
    EXPECT_EQ(searchable, 256u);
    EXPECT_EQ(atCheckpoint->projects()->keywords(), keywordsBefore);
    EXPECT_EQ(kb->view()->projects()->keywords(), keywordsBefore);
    EXPECT_EQ(kb->search("passage 7", 5), hitsBefore);
}

TEST_F(Embedding, PausedOrWaitingForTheLocalModelDoesNothing) {
    open(2);
    kb->set_embedder(local);
    kb->set_embedder_paused(true);
    // A paused model gives 0 and no error, unlike a missing source: there is work left, but not
    // now.
    EXPECT_EQ(kb->embed_pending().get().value(), 0u);
    EXPECT_TRUE(local->calls.batches.empty());
    EXPECT_EQ(kb->vectors_pending(), 2u);

    kb->set_embedder(nullptr);
    kb->set_embedder_paused(false);
    kb->set_llm(api, "m");
    // A local model is named but not loaded. The pass waits for it and leaves the API alone,
    // although the API could answer.
    kb->set_vector_share("", "", "bge-m3-q4_k_m");
    EXPECT_EQ(kb->embed_pending().get().value(), 0u);
    EXPECT_TRUE(api->calls.batches.empty());
    EXPECT_EQ(kb->vectors_pending(), 2u);
    EXPECT_TRUE(CoreLog::lines().empty());
}

TEST_F(Embedding, AModelChangeEmbedsEverythingAgain) {
    open(3);
    kb->set_llm(api, "m");
    EXPECT_EQ(kb->embed_pending().get().value(), 3u);
    // The API receives the bare model name. Only the key stored in the index has the prefix.
    EXPECT_EQ(api->models.front(), "m");
    EXPECT_EQ(stored().embed_model, "api:m");
    kb->set_embedder(local);
    // The vectors are all there but were made under "api:m". Vectors of different models cannot be
    // compared, so each of them counts as pending again.
    EXPECT_EQ(kb->vectors_pending(), 3u);
    EXPECT_EQ(kb->embed_pending().get().value(), 3u);
    EXPECT_EQ(stored().embed_model, "bge-m3-q4_k_m");
}

TEST_F(Embedding, StopEndsThePassBeforeItsNextBatch) {
    open(70);
    kb->set_embedder(local);
    // The request arrives while the first batch is out. That batch is finished and kept, and the
    // check before the second one ends the pass with 70 - 32 = 38 to go.
    local->calls.hook = [&](std::size_t call) {
        if (call == 0) {
            kb->stop_embedding();
        }
    };
    EXPECT_EQ(kb->embed_pending().get().value(), 32u);
    EXPECT_EQ(local->calls.batch_sizes(), (std::vector<std::size_t>{32}));
    EXPECT_EQ(CoreLog::matching("[kb] embedding stopped"),
              (Lines{"[kb] embedding stopped with 38 passages to go"}));
    EXPECT_EQ(stored_vectors(), 32u); // the work so far is saved
    // The next pass clears the request and goes on.
    local->calls.hook = nullptr;
    EXPECT_EQ(kb->embed_pending().get().value(), 38u);
}

TEST_F(Embedding, PausingOrChangingTheSourceMidPassStopsIt) {
    open(70);
    kb->set_embedder(local);
    local->calls.hook = [&](std::size_t call) {
        if (call == 1) {
            // The second batch is still accepted, which makes 64. The fixture's own pointer keeps
            // the first embedder alive while its hook is running.
            kb->set_embedder(std::make_shared<FakeLocalEmbedding>("other"));
        }
    };
    EXPECT_EQ(kb->embed_pending().get().value(), 64u);
    EXPECT_EQ(CoreLog::matching("[kb] embedding stopped"),
              (Lines{"[kb] embedding stopped with 6 passages to go"}));
}

TEST_F(Embedding, ABatchErrorAfterProgressIsAWarningBeforeItTheResult) {
    open(70);
    kb->set_embedder(local);
    // The second batch fails after 32 vectors were made. The pass then reports that progress as
    // its result and puts the error in the log.
    local->calls.failOnCall = 1;
    EXPECT_EQ(kb->embed_pending().get().value(), 32u);
    EXPECT_EQ(CoreLog::matching("[kb] embedding stopped"),
              (Lines{"[kb] embedding stopped: internal error: embedding: the model returned no "
                     "vector"}));
    EXPECT_EQ(stored_vectors(), 32u);

    // The fake numbers its calls by the batches recorded, so clearing them makes the next call
    // number 0. That one fails before any progress, and the error itself becomes the result.
    local->calls.batches.clear();
    local->calls.failOnCall = 0;
    auto failed = kb->embed_pending().get();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), CoreError::internal("embedding: the model returned no vector"));
}

TEST_F(Embedding, AChunkEditedWhileItsBatchIsOutGetsNoVector) {
    open(2);
    kb->set_embedder(local);
    local->calls.hook = [&](std::size_t call) {
        if (call == 0) {
            // The answer to this batch belongs to the old text of d001.md. Storing it would give
            // the new text a wrong vector, so only d000.md counts as embedded.
            ASSERT_TRUE(kb->add_document("P", "d001.md", "passage edited"));
        }
    };
    EXPECT_EQ(kb->embed_pending().get().value(), 1u);
    EXPECT_EQ(kb->vectors_pending(), 1u);
    local->calls.hook = nullptr;
    EXPECT_EQ(kb->embed_pending().get().value(), 1u);
    // Only the edited passage is sent again, as the other one already has its vector.
    EXPECT_EQ(local->calls.batches.back(), (std::vector<std::string>{"\npassage edited"}));
}

TEST_F(Embedding, ClearVectors) {
    open(3);
    kb->set_embedder(local);
    ASSERT_EQ(kb->embed_pending().get().value(), 3u);
    kb->clear_vectors();
    EXPECT_EQ(kb->vectors_pending(), 3u);
    EXPECT_EQ(stored_vectors(), 0u);
    // Clearing removes the vectors, on disk too, but keeps the name of the model.
    EXPECT_EQ(stored().embed_model, "bge-m3-q4_k_m");
}

TEST_F(Embedding, PendingCountsAgainstTheRightKey) {
    open(3);
    EXPECT_EQ(kb->vectors_pending(), 3u); // no key at all
    kb->set_embedder(local);
    ASSERT_EQ(kb->embed_pending().get().value(), 3u);
    kb->set_embedder(nullptr);
    // Without a loaded model the named one decides. It matches the key in the index, so nothing is
    // pending, whereas another name makes all three vectors outdated.
    kb->set_vector_share("", "", "bge-m3-q4_k_m");
    EXPECT_EQ(kb->vectors_pending(), 0u);
    kb->set_vector_share("", "", "another");
    EXPECT_EQ(kb->vectors_pending(), 3u);
}

TEST_F(Embedding, ResumingLeavesTheStopRequest) {
    open(40);
    kb->set_embedder(local);
    kb->set_embedder_paused(true);
    kb->set_embedder_paused(false);
    // The request stays set, but a new pass clears it at its start.
    EXPECT_EQ(kb->embed_pending().get().value(), 40u);
}

} // namespace
} // namespace pelnor
