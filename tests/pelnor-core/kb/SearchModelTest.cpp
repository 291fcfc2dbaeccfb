// The keyword model, the vector ranking of the search view, and the fusion of both.
#include "kb/Bm25.h"
#include "kb/Fusion.h"
#include "kb/SearchView.h"
#include "kb/Tokenize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>

namespace pelnor::kb {
namespace {

using Ranking = std::vector<std::pair<uint32_t, double>>;

// The file, the project and the number after them are the same for each chunk, so the tests tell
// chunks apart by their position in the vector. Leaving out vec gives a chunk with an empty
// vector, which the cosine tests expect to be left out of the ranking.
Chunk chunk(std::string heading, std::string text, std::vector<float> vec = {}) {
    return {"f.md", "P", 0, std::move(heading), std::move(text), std::move(vec)};
}

TEST(Bm25, ScoresByOkapiBm25) {
    Bm25 model(
        std::vector<Chunk>{chunk("", "plan plan budget"), chunk("", "plan"), chunk("", "other")});
    // The lengths are 3, 1 and 1 tokens, so the average is 5/3, and "plan" is in 2 of 3 chunks:
    // idf = ln(1.5/2.5 + 1) = 0.4700. Chunk 1 gets 2.2 * 0.4700 / (0.84 + 1) = 0.5620, chunk 0
    // gets 2 * 2.2 * 0.4700 / (1.92 + 2) = 0.5276. The capital in the query must not matter.
    auto scores = model.scores("Plan");
    ASSERT_EQ(scores.size(), 2u);
    // The short chunk wins over the one that repeats the word but is longer.
    EXPECT_EQ(scores[0].first, 1u);
    EXPECT_NEAR(scores[0].second, 0.5619608610546839, 1e-12);
    EXPECT_EQ(scores[1].first, 0u);
    EXPECT_NEAR(scores[1].second, 0.5275550940513359, 1e-12);
    // Repeats in the query add nothing: each distinct token counts once, whatever its case.
    EXPECT_EQ(model.scores("plan plan PLAN"), scores);
    // The reference is the sum of the idf of the distinct query tokens: 0.4700 for "plan" plus
    // ln(2.5/1.5 + 1) = 0.9808 for "budget", which one chunk holds.
    EXPECT_NEAR(model.ideal("plan budget plan"), 1.4508328822574619, 1e-12);
    EXPECT_TRUE(model.scores("?!").empty());
    EXPECT_EQ(model.ideal("?!"), 0.0);
}

TEST(Bm25, EmptyModelScoresNothingAndEachTokenIsWorthLnTwo) {
    Bm25 model(std::vector<Chunk>{});
    EXPECT_TRUE(model.scores("plan").empty());
    // With no chunks, both counts in the idf are 0, so a token is worth ln(0.5/0.5 + 1) = ln 2.
    // The repeated "plan" is counted once, hence 2 and not 3.
    EXPECT_NEAR(model.ideal("plan budget plan"), 2 * std::log(2.0), 1e-12);
}

TEST(Bm25, HeadingsMatchAndTiesKeepViewOrder) {
    // Chunks 0 and 2 are identical, and chunk 3 has the same length with "x" once as well, so the
    // scores for "x" tie three ways. A limit of 1 must then keep position 0.
    Bm25 model(std::vector<Chunk>{chunk("Roadmap", "x"), chunk("", "y"), chunk("Roadmap", "x"),
                                  chunk("z", "x")});
    auto scores = model.scores("roadmap");
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].first, 0u);
    EXPECT_EQ(scores[1].first, 2u);
    EXPECT_EQ(scores[0].second, scores[1].second);
    auto x = model.scores("x");
    ASSERT_EQ(x.size(), 3u);
    EXPECT_EQ(x[0].first, 0u);
    EXPECT_EQ(model.scores("x", 1), (Ranking{x[0]}));
}

TEST(Bm25, ChineseQueriesMatchThroughPairsAndSingleCharacters) {
    // The second chunk has spaces between its characters, so it can match only through the single
    // characters 会 and 议.
    Bm25 model(
        std::vector<Chunk>{chunk("", "今天开会议程"), chunk("", "会 和 议"), chunk("", "无关")});
    auto scores = model.scores("会议");
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].first, 0u); // holds the pair 会议 as well
    EXPECT_EQ(scores[1].first, 1u);
}

TEST(Bm25, AChunkOfAverageLengthWithEachTokenOnceScoresTheReference) {
    // Each chunk has two tokens, so the length part is (0.75 * 2/2 + 0.25) * 1.2 = 1.2. With a
    // count of 1 the factor on the idf is 2.2 / (1.2 + 1) = 1, which makes the score exactly the
    // sum that ideal returns.
    Bm25 model(std::vector<Chunk>{chunk("", "alpha delta"), chunk("", "beta gamma"),
                                  chunk("", "alpha beta")});
    auto scores = model.scores("alpha delta");
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0].first, 0u);
    EXPECT_NEAR(scores[0].second, model.ideal("alpha delta"), 1e-12);
}

TEST(SearchView, RanksByCosineOverVectorsOfTheQueryLength) {
    // Chunk 2 has no vector and chunk 3 has three components, so neither can be compared with a
    // query of two. Chunk 5 has the right length but norm 0: it stays in the ranking with cosine 0
    // instead of dividing by zero.
    SearchView view(std::vector<Chunk>{chunk("", "a", {1, 0}), chunk("", "b", {0, 1}),
                                       chunk("", "c"), chunk("", "d", {1, 1, 0}),
                                       chunk("", "e", {2, 2}), chunk("", "f", {0, 0})});
    auto ranking = view.cosine_ranking({3, 1});
    // Chunk 4 is {2, 2}: its dot product with {3, 1} is 8 and the norms are sqrt(8) and sqrt(10),
    // so the cosine is 8/sqrt(80) = 0.894, between 0.949 for chunk 0 and 0.316 for chunk 1.
    const Ranking expected = {
        {0, 3 / std::sqrt(10.0)}, {4, 8 / std::sqrt(80.0)}, {1, 1 / std::sqrt(10.0)}, {5, 0.0}};
    ASSERT_EQ(ranking.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ranking[i].first, expected[i].first) << i;
        EXPECT_NEAR(ranking[i].second, expected[i].second, 1e-9) << i;
    }
    EXPECT_EQ(view.dims(3), 3u);
    EXPECT_EQ(view.dims(2), 0u);
    EXPECT_EQ(view.cosine_ranking({3, 1}, 2).size(), 2u);
    // A zero query has no direction, so the cosines must come out as 0 and not as NaN, which would
    // also break the sorting.
    for (auto [position, cosine] : view.cosine_ranking({0, 0})) {
        EXPECT_EQ(cosine, 0.0) << position;
    }
}

TEST(SearchView, ALargeViewRanksAsOneScanWould) {
    // Past the size at which the scan is split between threads; ties and order must hold.
    std::vector<Chunk> chunks;
    for (uint32_t i = 0; i < 40000; ++i) {
        // The angles run from 0 to 0.996, where the cosine only falls, so a smaller i % 997 means
        // a better match for the query {1, 0}. The last multiple of 997 below 40000 is 40 * 997 =
        // 39880, which gives 41 chunks at angle 0.
        float angle = static_cast<float>(i % 997) * 0.001f;
        chunks.push_back(chunk("", "t", {std::cos(angle), std::sin(angle)}));
    }
    SearchView view(std::move(chunks));
    auto ranking = view.cosine_ranking({1, 0}, 50);
    ASSERT_EQ(ranking.size(), 50u);
    // Angle 0 comes every 997 chunks: positions 0, 997, 1994, ... share the best cosine.
    for (uint32_t i = 0; i < 41; ++i) {
        EXPECT_EQ(ranking[i].first, i * 997) << i;
    }
    EXPECT_EQ(ranking[41].first, 1u); // then the next angle, first in view order
    for (std::size_t i = 1; i < ranking.size(); ++i) {
        EXPECT_GE(ranking[i - 1].second, ranking[i].second);
    }
}

TEST(SearchView, TheBestFewAreTheHeadOfTheWholeRanking) {
    // Scans split between threads keep only their best few; ties, zero vectors and vectors of
    // another length must come out as in the full ranking, whatever the limit.
    std::vector<Chunk> chunks;
    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform.
        // The results are whole numbers from -3 to 3, at most 343 different vectors, which forces
        // many exact ties.
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 16) % 7) - 3.0f;
    };
    for (uint32_t i = 0; i < 70000; ++i) {
        if (i % 11 == 0) {
            chunks.push_back(chunk("", "z", {0, 0, 0}));
        } else if (i % 13 == 0) {
            chunks.push_back(chunk("", "w", {1, 0}));
        } else {
            chunks.push_back(chunk("", "v", {next(), next(), next()}));
        }
    }
    SearchView view(std::move(chunks));
    const std::vector<float> query = {1, 2, -1};
    const Ranking whole = view.cosine_ranking(query);
    // Only the {1, 0} chunks drop out: multiples of 13 that are not multiples of 11, so those of
    // 143 are taken off again. That is 5384 - 489 = 4895 chunks, leaving 65105. Position 0 is a
    // multiple of both and cancels out.
    ASSERT_EQ(whole.size(), 70000u - (70000u / 13 - 70000u / 143));
    for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{50}, std::size_t{5000}}) {
        // The pairs are compared exactly, so a tie resolved differently at the cut fails here.
        // Limit 0 must give an empty ranking, not the whole one.
        EXPECT_EQ(view.cosine_ranking(query, limit),
                  Ranking(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(limit)))
            << limit;
    }
}

// The cosine as the view documents it, row by row: component i into running sum i mod 8
// in f64, the rest into sum 0, the sums added pairwise.
double reference_cosine(const std::vector<float>& query, const ChunkVector& vec) {
    double sums[8] = {};
    double qq = 0;
    double cc = 0;
    // The part that fills complete groups of eight: 16 of 21 components, 128 of 130, and 0 of 3,
    // where all three go into sum 0. Floating-point addition is not associative, so another
    // grouping can change the last bits and fail the exact comparison.
    const std::size_t whole = query.size() - query.size() % 8;
    for (std::size_t i = 0; i < query.size(); ++i) {
        sums[i < whole ? i % 8 : 0] += double(query[i]) * double(vec[i]);
        qq += double(query[i]) * double(query[i]);
        cc += double(vec[i]) * double(vec[i]);
    }
    const double dot =
        ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
    // The two roots are taken apart and then multiplied; the root of qq * cc could round
    // differently. The zero check comes first so that a zero vector gives 0 and not NaN.
    return qq == 0 || cc == 0 ? 0.0 : dot / (std::sqrt(qq) * std::sqrt(cc));
}

TEST(SearchView, CosinesAreTheRowByRowComputationToTheBit) {
    // Vectors packed in blocks of many sizes (as stored indexes keep them, lengths mixed
    // inside a block) and vectors of their own; lengths with and without a remainder past the
    // last eight; zero vectors and repeats for ties; a live part after the projects'.
    std::mt19937 rng(99);
    std::normal_distribution<float> normal;
    std::uniform_real_distribution<float> scale(-8, 8);
    const std::vector<uint32_t> lengths = {3, 21, 130};
    auto make = [&](uint32_t dims) {
        std::vector<float> v(dims);
        // The factor lies between 2^-8 and 2^8, so vectors differ widely in length while the
        // direction stays random.
        const float s = std::exp2(scale(rng));
        for (float& x : v) {
            x = normal(rng) * s;
        }
        return v;
    };
    std::vector<Chunk> chunks;
    for (uint32_t i = 0; i < 30000; ++i) {
        if (i % 97 == 0) {
            chunks.push_back(chunk("", "none"));
        } else if (i % 89 == 0) {
            // Built with a size only, the vector holds zeros: it has a length that can be compared
            // but no direction.
            chunks.push_back(chunk("", "zero", std::vector<float>(lengths[i % 3])));
        } else if (i % 83 == 0 && !chunks.back().vec.empty()) {
            // Repeats the vector just before it, so the two cosines are equal to the bit and only
            // the view order separates them. The copy is made before push_back can move the
            // storage it reads from.
            chunks.push_back(
                chunk("", "again",
                      std::vector<float>(chunks.back().vec.begin(), chunks.back().vec.end())));
        } else {
            // The length changes every 700 chunks, and every 31st chunk takes the next length
            // instead. Chunk 62, for example, has 21 components among neighbours of 3, so a packed
            // block holds mixed lengths.
            chunks.push_back(chunk("", "v", make(lengths[(i / 700 + (i % 31 == 0)) % 3])));
        }
    }
    for (std::size_t first = 0; first < chunks.size();) {
        // Runs of 1 to 3000 chunks, cut at the end of the list. About one run in four is left
        // unpacked, so both kinds of storage lie side by side in one view.
        const std::size_t size = std::min<std::size_t>(chunks.size() - first, 1 + rng() % 3000);
        if (rng() % 4 != 0) {
            std::vector<ChunkVector*> block;
            for (std::size_t i = first; i < first + size; ++i) {
                // The block holds pointers into chunks, so chunks must not grow between here and
                // the call to pack.
                block.push_back(&chunks[i].vec);
            }
            ChunkVector::pack(block);
        }
        first += size;
    }
    std::vector<Chunk> live;
    for (uint32_t i = 0; i < 40; ++i) {
        live.push_back(chunk("", "live", make(lengths[i % 3])));
    }
    // Copied before the moves below empty both lists. The live chunks follow the projects', so an
    // index into all is also the position in the view.
    std::vector<Chunk> all = chunks;
    all.insert(all.end(), live.begin(), live.end());
    const SearchView view(std::make_shared<const ViewSegment>(std::move(chunks)),
                          std::make_shared<const ViewSegment>(std::move(live)));
    for (uint32_t dims : lengths) {
        const std::vector<float> query = make(dims);
        Ranking expected;
        for (uint32_t i = 0; i < all.size(); ++i) {
            if (all[i].vec.size() == dims) {
                expected.emplace_back(i, reference_cosine(query, all[i].vec));
            }
        }
        // A stable sort by falling cosine leaves equal values in view order, which is the tie rule
        // the view is held to.
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        ASSERT_GT(expected.size(), 5000u) << dims;
        for (std::size_t limit : {std::size_t{1}, std::size_t{50}, expected.size()}) {
            EXPECT_EQ(
                view.cosine_ranking(query, limit),
                Ranking(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(limit)))
                << dims << " " << limit;
        }
    }
}

TEST(SearchView, AViewTokenizedInSlicesScoresAsOneModel) {
    std::vector<Chunk> chunks;
    const char* words[] = {"plan", "budget", "会议", "议程", "review", "alpha"};
    for (uint32_t i = 0; i < 20000; ++i) {
        std::string text;
        for (uint32_t w = 0; w < 1 + i % 5; ++w) {
            // Since 7i leaves the same remainder as i by 6 and 3w alternates between 0 and 3, a
            // chunk repeats at most two words. Chunk 4 reads "review budget review budget review",
            // so counts above 1 occur as well.
            text += std::string(words[(i * 7 + w * 3) % 6]) + " ";
        }
        chunks.push_back(chunk(i % 3 == 0 ? "plan" : "", text));
    }
    // Built from the list before it is moved into the view. The scores are then compared without a
    // tolerance, so counts and lengths must agree exactly.
    Bm25 whole(chunks);
    SearchView view(std::move(chunks));
    for (const char* query : {"plan", "budget 会议", "议", "review alpha plan", "missing"}) {
        EXPECT_EQ(view.bm25().scores(query, 100), whole.scores(query, 100)) << query;
        EXPECT_EQ(view.bm25().ideal(query), whole.ideal(query)) << query;
    }
}

// Okapi BM25 straight from its definition, chunk by chunk, for comparing with the model.
std::map<uint32_t, double> reference_scores(const std::vector<Chunk>& chunks,
                                            const std::string& query) {
    std::vector<std::string> queryTokens;
    for (const std::string& token : tokenize(query)) {
        // Keeps the first of each query token, as a repeat must not add to the score twice.
        if (std::find(queryTokens.begin(), queryTokens.end(), token) == queryTokens.end()) {
            queryTokens.push_back(token);
        }
    }
    std::vector<std::map<std::string, double>> counts;
    std::vector<double> lengths;
    std::map<std::string, double> docFreq;
    double total = 0;
    for (const Chunk& c : chunks) {
        auto tokens = tokenize(c.heading.str() + "\n" + c.text.str());
        std::map<std::string, double> tf;
        for (const std::string& token : tokens) {
            tf[token] += 1;
        }
        // Walks the distinct tokens of the chunk, so a word repeated in it raises the document
        // frequency by one only.
        for (const auto& [token, n] : tf) {
            docFreq[token] += 1;
        }
        counts.push_back(std::move(tf));
        lengths.push_back(static_cast<double>(tokens.size()));
        total += static_cast<double>(tokens.size());
    }
    const double n = static_cast<double>(chunks.size());
    // The floor of 1 keeps the division by the average defined when no chunk has a token.
    const double avgdl = std::max(total / n, 1.0);
    std::map<uint32_t, double> scores;
    for (const std::string& token : queryTokens) {
        const double df = docFreq.contains(token) ? docFreq[token] : 0;
        const double idf = std::log((n - df + 0.5) / (df + 0.5) + 1.0);
        for (uint32_t i = 0; i < chunks.size(); ++i) {
            auto it = counts[i].find(token);
            if (it != counts[i].end()) {
                const double tf = it->second;
                // 2.2 is 1.2 + 1, the usual numerator of BM25. Only chunks holding a token get an
                // entry, so the size of the map is the number of hits the model must return.
                scores[i] += tf * 2.2 * idf / ((0.75 * lengths[i] / avgdl + 0.25) * 1.2 + tf);
            }
        }
    }
    return scores;
}

TEST(Bm25, ALargeModelScoresAsTheDefinitionSays) {
    // Large enough to be built in several slices and shards; with counts and gaps between
    // chunks that take more than one byte in the compact postings.
    std::vector<Chunk> chunks;
    for (uint32_t i = 0; i < 20000; ++i) {
        std::string text = "w" + std::to_string(i % 613) + " 会议" + (i % 3 ? "程" : "室");
        if (i == 7) {
            // A count of 300 does not fit in one byte, nor does the gap between chunks 3 and
            // 19990, the two that hold "rare".
            for (int r = 0; r < 300; ++r) {
                text += " echo";
            }
        }
        if (i == 3 || i == 19990) {
            text += " rare";
        }
        chunks.push_back(chunk(i % 5 == 0 ? "plan" : "", text));
    }
    Bm25 model(chunks);
    for (const std::string text : {"rare", "echo w7", "会议程 室", "plan w0 rare", "missing"}) {
        const auto expected = reference_scores(chunks, text);
        const auto scores = model.scores(text);
        ASSERT_EQ(scores.size(), expected.size()) << text;
        for (auto [position, score] : scores) {
            ASSERT_TRUE(expected.contains(position)) << text << position;
            EXPECT_NEAR(score, expected.at(position), 1e-9) << text << position;
        }
    }
    // Both chunks hold "rare" once, but 19990 is a multiple of 5 and has "plan" as its heading:
    // one token more, so chunk 3 scores higher.
    EXPECT_EQ(model.scores("rare").front().first, 3u);
    EXPECT_EQ(model.scores("echo").front().first, 7u);
}

TEST(Bm25, AModelWrittenAFewShardsAtATimeScoresAsTheDefinitionSays) {
    // Enough chunks for every shard, so that the postings are written over several passes;
    // a chunk with more distinct tokens than a chunk usually holds, chunks without a token,
    // and tokens that first appear late in the run.
    std::vector<Chunk> chunks;
    for (uint32_t i = 0; i < 70000; ++i) {
        // A dash alone yields no token, so chunk 1002 is empty to the model, while chunk 5 still
        // has "plan" from its heading.
        std::string text =
            i % 997 == 5 ? "—" : "w" + std::to_string(i % 613) + " 会议" + (i % 3 ? "程" : "室");
        if (i == 7) {
            for (int w = 0; w < 3000; ++w) {
                text += " v" + std::to_string(w);
            }
        }
        if (i >= 69000) {
            text += " late" + std::to_string(i % 7);
        }
        if (i == 3 || i == 69990) {
            text += " rare";
        }
        chunks.push_back(chunk(i % 5 == 0 ? "plan" : "", text));
    }
    Bm25 model(chunks);
    for (const std::string text :
         {"rare", "v2999 w7", "会议程 室", "plan w0 rare", "late3 v0", "missing"}) {
        const auto expected = reference_scores(chunks, text);
        const auto scores = model.scores(text);
        ASSERT_EQ(scores.size(), expected.size()) << text;
        for (auto [position, score] : scores) {
            ASSERT_TRUE(expected.contains(position)) << text << position;
            EXPECT_NEAR(score, expected.at(position), 1e-9) << text << position;
        }
    }
    // Only chunk 7 holds the v tokens, and "v123" must match as a whole token, not as the start of
    // "v1230".
    const auto one = model.scores("v123");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.front().first, 7u);
}

// Stands in for the test whether a position has a usable vector, with the same answer for each
// position.
auto always(bool value) {
    return [value](uint32_t) { return value; };
}

TEST(FuseAny, KeywordsAloneScoreAgainstTheReference) {
    // The fields are keyword hits, vector hits and the reference. 4.0 / 2.0 is capped at 1 and 1.0
    // / 2.0 gives 0.5. Without vector hits the keyword value counts in full, although the
    // predicate says the chunks have vectors.
    QueryHits q{{{3, 4.0}, {1, 1.0}}, {}, 2.0};
    EXPECT_EQ(fuse_any({q}, 10, always(true), 0.5), (Ranking{{3, 1.0}, {1, 0.5}}));
    EXPECT_EQ(fuse_any({q}, 1, always(true), 0.5), (Ranking{{3, 1.0}}));
    q.ideal = 0;
    EXPECT_TRUE(fuse_any({q}, 10, always(true), 0.5).empty());
}

TEST(FuseAny, MixesVectorAndKeywordValues) {
    // Chunk 0: best cosine, no keyword hit. Chunk 1: keyword at the reference and the best
    // cosine too. Chunk 2: keyword hit, no usable vector. Chunk 3: lowest cosine.
    QueryHits q{{{1, 3.0}, {2, 3.0}}, {{0, 0.9}, {1, 0.9}, {3, 0.1}}, 3.0};
    // Chunk 2 is judged by its keyword value alone and reaches 1.0. Chunk 0 has a vector, so its
    // missing keyword hit counts as 0: 0.5 * 0 + 0.5 * 1 = 0.5. Cosines are stretched so that 0.9
    // becomes 1 and 0.1 becomes 0.
    auto has = [](uint32_t p) { return p != 2; };
    Ranking fused = fuse_any({q}, 10, has, 0.5);
    EXPECT_EQ(fused, (Ranking{{1, 1.0}, {2, 1.0}, {0, 0.5}, {3, 0.0}}));
}

TEST(FuseAny, OneVectorMatchHasNoRangeAndOnlyTheFirstFiftyCount) {
    // The best and the lowest cosine are the same, so the vector side gives 0 and only half of the
    // keyword value 1 remains.
    QueryHits single{{{0, 1.0}}, {{0, 0.7}}, 1.0};
    EXPECT_EQ(fuse_any({single}, 5, always(true), 0.5), (Ranking{{0, 0.5}}));

    QueryHits many;
    many.ideal = 1;
    for (uint32_t i = 0; i < 60; ++i) {
        many.vector.emplace_back(i, 1.0 - i * 0.01);
    }
    Ranking fused = fuse_any({many}, 100, always(true), 0.5);
    ASSERT_EQ(fused.size(), 50u);
    EXPECT_EQ(fused.front(), (std::pair<uint32_t, double>{0, 0.5}));
    EXPECT_EQ(fused.back().first, 49u);
    // The range ends at the fiftieth match, cosine 0.51. Were all 60 used, it would end at 0.41
    // and this value would be about 0.08.
    EXPECT_EQ(fused.back().second, 0.0);
}

TEST(FuseAny, SeveralQueriesKeepEachSidesBestValue) {
    QueryHits a{{{0, 1.0}}, {{1, 0.9}, {0, 0.2}}, 2.0};
    QueryHits b{{{0, 2.0}}, {{0, 0.9}, {1, 0.2}}, 2.0};
    // Chunk 0 takes keyword 1 and cosine value 1 from b; chunk 1 takes cosine value 1 from a and
    // has no keyword hit, so it gets 0.5. An average over the queries would lower both.
    Ranking fused = fuse_any({a, b}, 10, always(true), 0.5);
    EXPECT_EQ(fused, (Ranking{{0, 1.0}, {1, 0.5}}));
}

} // namespace
} // namespace pelnor::kb
