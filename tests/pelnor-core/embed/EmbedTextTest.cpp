/*
 * Checks the text and vector helpers around an embedding model: choosing a family from the model
 * id, adding that family's prefix, grouping texts into batches, shortening long token lists and
 * scaling vectors to length 1. The helpers are called directly with small inputs, and no model is
 * loaded. The tests share no state, so they can run in any order.
 */
#include "embed/EmbedBatching.h"
#include "embed/ModelFamily.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelnor {
namespace {

TEST(ModelFamily, TheIdsWordingPicksTheFamilyInOrder) {
    // Letter case is ignored, and gemma is looked for before e5: gemma-e5-mix contains both and
    // counts as Gemma. An id with no known word, even an empty one, gives Other.
    const std::pair<const char*, ModelFamily> cases[] = {
        {"Qwen3-Embedding-0.6B", ModelFamily::Qwen3}, {"my-QWEN3-model", ModelFamily::Qwen3},
        {"embeddinggemma-300m", ModelFamily::Gemma},  {"gemma-e5-mix", ModelFamily::Gemma},
        {"multilingual-e5-small", ModelFamily::E5},   {"some-E5-thing", ModelFamily::E5},
        {"bge-m3-q4_k_m", ModelFamily::Other},        {"", ModelFamily::Other},
    };
    for (auto [id, family] : cases) {
        EXPECT_EQ(model_family(id), family) << id;
    }
}

TEST(ModelFamily, QueriesAndPassagesGetTheFamilysPrefix) {
    struct Case {
        ModelFamily family;
        EmbedKind kind;
        const char* expected;
    };
    // Qwen3 prefixes queries but leaves passages as they are, while Gemma and E5 mark both kinds
    // and Other marks neither.
    const Case cases[] = {
        {ModelFamily::Qwen3, EmbedKind::Query,
         "Instruct: Given a question asked in a meeting, retrieve passages of meeting notes and "
         "documents that answer it\nQuery: who pays?"},
        {ModelFamily::Qwen3, EmbedKind::Passage, "who pays?"},
        {ModelFamily::Gemma, EmbedKind::Query, "task: search result | query: who pays?"},
        {ModelFamily::Gemma, EmbedKind::Passage, "title: none | text: who pays?"},
        {ModelFamily::E5, EmbedKind::Query, "query: who pays?"},
        {ModelFamily::E5, EmbedKind::Passage, "passage: who pays?"},
        {ModelFamily::Other, EmbedKind::Query, "who pays?"},
        {ModelFamily::Other, EmbedKind::Passage, "who pays?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(with_prefix(c.family, c.kind, "who pays?"), c.expected);
    }
}

TEST(EmbedBatching, BatchesCloseAtFourTextsOrAtTheContext) {
    struct Case {
        std::vector<std::size_t> tokens;
        std::size_t context;
        std::vector<std::size_t> batches;
    };
    // batches holds the number of texts in each batch, in input order. For 300, 200, 13, 1 the
    // first two make 500 tokens and the third would make 513, so the batch closes at two texts and
    // the other two form the next.
    const Case cases[] = {
        {{}, 512, {}},
        {{3, 3, 3, 3, 3}, 512, {4, 1}},
        {{3, 3, 3, 3, 3, 3, 3, 3}, 512, {4, 4}},
        // Tokens close a batch before the text that would overflow it.
        {{300, 200, 13, 1}, 512, {2, 2}},
        {{300, 213, 1}, 512, {1, 2}},
        // A text as long as the context is a batch of its own.
        {{512, 1, 512}, 512, {1, 1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plan_batches(c.tokens, c.context, 4), c.batches);
    }
}

TEST(EmbedBatching, ALongTextKeepsItsFirstTokensAndItsLastOne) {
    std::vector<int> tokens(1500);
    for (int i = 0; i < 1500; ++i) {
        // Each token equals its position, so the values left after the cut show where they came
        // from.
        tokens[static_cast<std::size_t>(i)] = i;
    }
    // The first 1,023 tokens stay, and the last slot takes the final token, 1499, instead of token
    // 1023.
    fit_to_context(tokens, 1024);
    ASSERT_EQ(tokens.size(), 1024u);
    EXPECT_EQ(tokens[1022], 1022);
    EXPECT_EQ(tokens[1023], 1499);

    // A list exactly as long as the context keeps its length.
    std::vector<int> exact(1024, 7);
    fit_to_context(exact, 1024);
    EXPECT_EQ(exact.size(), 1024u);
}

TEST(EmbedBatching, VectorsComeBackAtUnitLengthOrNotAtAll) {
    auto unit = unit_vector(std::vector<float>{3.0f, 4.0f});
    // The result must be checked before it is dereferenced, since a failure holds no vector.
    ASSERT_TRUE(unit);
    // The length of 3, 4 is 5, which gives 0.6 and 0.8.
    EXPECT_EQ(*unit, (std::vector<float>{0.6f, 0.8f}));

    // Components this small would vanish if squared in single precision.
    auto tiny = unit_vector(std::vector<float>{1e-30f, 1e-30f});
    ASSERT_TRUE(tiny);
    EXPECT_NEAR((*tiny)[0], std::sqrt(0.5f), 1e-6f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // None of these can be scaled to length 1: the first two have length zero, and NaN or infinity
    // leaves no finite length to divide by. All four must give the same error.
    for (const auto& bad : {std::vector<float>{0, 0}, std::vector<float>{},
                            std::vector<float>{nan, 1}, std::vector<float>{inf, 1}}) {
        auto result = unit_vector(bad);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), CoreError::internal("embedding: the model returned no vector"));
    }
}

} // namespace
} // namespace pelnor
