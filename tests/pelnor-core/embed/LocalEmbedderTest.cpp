/*
 * Runs LocalEmbedder on small model files: bert() loads the generated model under a chosen id,
 * embed() waits for the answer, and the tests compare the vectors that come back. The id matters
 * as much as the file, since one file loaded under several ids is expected to show different
 * families and query handling. Vectors are judged by length, by equality or within a tolerance,
 * not against recorded numbers. The last two tests cover failures, first of single calls on a
 * loaded model and then of loading itself.
 */
#include "embed/LocalEmbedder.h"
#include "TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace pelnor {
namespace {

using test::test_model;
using Vectors = std::vector<std::vector<float>>;

// A failed load is recorded here and comes back as a null pointer, so each caller asserts on the
// pointer before it uses it.
std::shared_ptr<LocalEmbedder> bert(const std::string& id = "tiny-bert") {
    auto embedder = LocalEmbedder::load(test_model("embed-bert.gguf").string(), id, false, 2);
    EXPECT_TRUE(embedder) << embedder.error().display();
    return embedder ? *embedder : nullptr;
}

// Blocks until the future is ready. A failed call is recorded and gives an empty list, so callers
// check the size before they index into the result.
Vectors embed(LocalEmbedder& embedder, std::vector<std::string> texts,
              EmbedKind kind = EmbedKind::Passage) {
    auto result = embedder.embed(std::move(texts), kind).get();
    EXPECT_TRUE(result) << result.error().display();
    return result ? *result : Vectors{};
}

double norm(const std::vector<float>& v) {
    double sum = 0;
    for (float x : v) {
        sum += static_cast<double>(x) * x;
    }
    return std::sqrt(sum);
}

std::string repeated(const std::string& word, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += (i == 0 ? "" : " ") + word;
    }
    return text;
}

// The generated model is a real model: the library loads it and pools its output.
TEST(LocalEmbedder, TheGeneratedModelLoadsWithItsWidthAndContext) {
    // The file is the same BERT model as elsewhere, so the Qwen3 family can only come from the id,
    // matched without regard to case. The id itself is returned as given.
    auto embedder = bert("Tiny-QWEN3-bert");
    ASSERT_TRUE(embedder);
    EXPECT_EQ(embedder->dimensions(), 32u);
    EXPECT_EQ(embedder->context_tokens(), 512u);
    EXPECT_EQ(embedder->id(), "Tiny-QWEN3-bert");
    EXPECT_EQ(embedder->family(), ModelFamily::Qwen3);
}

TEST(LocalEmbedder, VectorsHaveTheModelsWidthAndUnitLength) {
    auto embedder = bert();
    ASSERT_TRUE(embedder);
    // The empty text gets a unit vector too: [CLS] and [SEP] are put around it, so there are still
    // tokens to pool.
    auto vectors = embed(*embedder, {"the meeting notes", "budget review tomorrow", ""});
    ASSERT_EQ(vectors.size(), 3u);
    for (const auto& v : vectors) {
        EXPECT_EQ(v.size(), embedder->dimensions());
        EXPECT_NEAR(norm(v), 1.0, 1e-6);
    }
    EXPECT_NE(vectors[0], vectors[1]);
    // No texts is a valid request that gives no vectors. An error would be recorded inside
    // embed().
    EXPECT_TRUE(embed(*embedder, {}).empty());
}

TEST(LocalEmbedder, ATextAloneAndInsideABatchGetsTheSameVector) {
    auto embedder = bert();
    ASSERT_TRUE(embedder);
    auto alone = embed(*embedder, {"project plan for next week"});
    // Five texts need two decodes (4 + 1); the fifth is the same text once more.
    auto batch = embed(*embedder, {"call the client", "project plan for next week", "send the file",
                                   "a", "project plan for next week"});
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(batch.size(), 5u);
    // Position 1 is decoded among the first four texts and position 4 alone in the second decode,
    // so both the neighbours in a batch and the split must leave a vector unchanged.
    for (std::size_t at : {1u, 4u}) {
        for (std::size_t i = 0; i < alone[0].size(); ++i) {
            EXPECT_NEAR(batch[at][i], alone[0][i], 1e-5) << at << " component " << i;
        }
    }
}

TEST(LocalEmbedder, ATextLongerThanTheContextIsCutKeepingItsEndMarker) {
    auto embedder = bert();
    ASSERT_TRUE(embedder);
    // Each word is one token, between [CLS] and [SEP]: 600 words are 602 tokens, cut to
    // [CLS], 510 words and [SEP], the very tokens of 510 words.
    auto cut = embed(*embedder, {repeated("meeting", 600)});
    auto fits = embed(*embedder, {repeated("meeting", 510)});
    // One word fewer has to give another vector. Without this check, a model blind to the length
    // of its input would pass the comparison of 600 with 510 words.
    auto shorter = embed(*embedder, {repeated("meeting", 509)});
    ASSERT_EQ(cut.size(), 1u);
    ASSERT_EQ(fits.size(), 1u);
    ASSERT_EQ(shorter.size(), 1u);
    for (std::size_t i = 0; i < cut[0].size(); ++i) {
        EXPECT_NEAR(cut[0][i], fits[0][i], 1e-6) << i;
    }
    EXPECT_NE(cut[0], shorter[0]);
}

TEST(LocalEmbedder, QueriesOfAnE5ModelAreEmbeddedWithTheirPrefix) {
    auto e5 = bert("tiny-e5");
    auto other = bert("tiny-other");
    ASSERT_TRUE(e5 && other);
    auto query = embed(*e5, {"budget"}, EmbedKind::Query);
    auto passage = embed(*e5, {"budget"}, EmbedKind::Passage);
    auto plain = embed(*other, {"budget"}, EmbedKind::Query);
    ASSERT_EQ(query.size(), 1u);
    // Both ids load the same file, so these differences come from the text that was embedded: only
    // the query under the e5 id gets a prefix.
    EXPECT_NE(query, passage);
    EXPECT_NE(query, plain);
    // The same model without a family embeds a query as it stands.
    EXPECT_EQ(plain, embed(*other, {"budget"}, EmbedKind::Passage));
}

TEST(LocalEmbedder, AModelWithoutPoolingOrSpecialTokensFailsEachCallButStaysUsable) {
    // The recognizer's text model: no pooled output, and no token added around a text.
    auto loaded =
        LocalEmbedder::load(test_model("asr-qwen3.gguf").string(), "text-model", false, 1);
    ASSERT_TRUE(loaded) << loaded.error().display();
    auto& embedder = **loaded;
    EXPECT_EQ(embedder.dimensions(), 64u);

    // One empty text fails the whole batch, and with its own error: the missing tokens are noticed
    // before the missing pooled output is.
    auto empty = embedder.embed({"some text", ""}, EmbedKind::Passage).get();
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), CoreError::internal("embedding: nothing to embed"));

    // The second round shows that a failed call leaves nothing behind that changes the next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto unpooled = embedder.embed({"some text"}, EmbedKind::Passage).get();
        ASSERT_FALSE(unpooled);
        EXPECT_EQ(unpooled.error().kind(), CoreError::Kind::Internal);
        EXPECT_TRUE(unpooled.error().message().starts_with("embedding read: "))
            << unpooled.error().message();
    }
}

TEST(LocalEmbedder, AFileTheLibraryCannotLoadFailsLoad) {
    auto garbage = std::filesystem::temp_directory_path() / "pelnor-garbage-embedder.gguf";
    // The unnamed stream is destroyed at the end of this statement, which closes the file before
    // load() reads it.
    std::ofstream(garbage, std::ios::binary) << "not a model at all";
    for (const auto& path : {std::string("/nowhere/model.gguf"), garbage.string()}) {
        auto loaded = LocalEmbedder::load(path, "x", false, 1);
        ASSERT_FALSE(loaded) << path;
        EXPECT_EQ(loaded.error().kind(), CoreError::Kind::Internal);
        EXPECT_TRUE(loaded.error().message().starts_with("embedding model load: "))
            << loaded.error().message();
        // Some reason has to follow the prefix, whatever its wording.
        EXPECT_GT(loaded.error().message().size(), std::string("embedding model load: ").size());
    }
}

} // namespace
} // namespace pelnor
