// The knowledge base embedding and searching with a real local model (a tiny generated one).
#include "../KbTestSupport.h"
#include "TestModels.h"

#include "embed/LocalEmbedder.h"
#include "kb/KnowledgeBase.h"
#include "kb/LocalEmbedderAdapter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelnor {
namespace {

// Both documents exist before the knowledge base is created, and the embedder is set before
// embedding starts. Each short document forms one chunk, hence two embedded chunks and none
// pending.
TEST(KbLocalEmbedder, EmbedsPassagesAndQueriesThroughTheModel) {
    auto loaded =
        LocalEmbedder::load(test::test_model("embed-bert.gguf").string(), "tiny-bert", false, 2);
    ASSERT_TRUE(loaded) << loaded.error().display();
    kbtest::TempDir tmp;
    kbtest::write(tmp / "docs/P/a.md", "# Plan\nthe budget for the third quarter");
    kbtest::write(tmp / "docs/P/b.md", "会议纪要：下周发布");
    auto kb = KnowledgeBase::create(tmp / "docs", tmp / "index");
    kb->set_embedder(LocalEmbedderAdapter::wrap(*loaded));
    EXPECT_EQ(kb->embed_source()->model_key(), "tiny-bert");
    ASSERT_EQ(kb->embed_pending().get().value(), 2u);
    EXPECT_EQ(kb->vectors_pending(), 0u);
    kb->with_project_map([&](const auto& projects) {
        for (const Chunk& chunk : projects.at("P").index.chunks) {
            ASSERT_EQ(chunk.vec.size(), (*loaded)->dimensions());
            // The squares of a unit vector's components sum to 1, so this checks that stored
            // vectors are normalised, with room for float rounding.
            double sum = 0;
            for (float v : chunk.vec) {
                sum += double(v) * v;
            }
            EXPECT_NEAR(sum, 1.0, 1e-3);
        }
    });
    // The word budget occurs in a.md and not in b.md, which makes a.md the expected first hit.
    auto passages = kb->search_hybrid("budget", 5).get();
    ASSERT_TRUE(passages);
    ASSERT_FALSE(passages->empty());
    EXPECT_EQ(passages->front().file, "a.md");
    // Wrapping a null embedder gives a null adapter, not one that fails on first use.
    EXPECT_FALSE(LocalEmbedderAdapter::wrap(nullptr));
}

} // namespace
} // namespace pelnor
