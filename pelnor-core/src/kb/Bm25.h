#pragma once

#include "kb/Chunk.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pelnor {

// The keyword model over a list of chunks: Okapi BM25 with k1 = 1.2 and b = 0.75 over each
// chunk's heading, a line feed and its text, tokenized by kb::tokenize. A chunk is known by
// its position in the list it was built from. Immutable once built; its readers may share
// it across threads.
class Bm25 {
public:
    Bm25() = default;
    explicit Bm25(const std::vector<Chunk>& chunks);

    // The chunks with a positive score, best first; equal scores in ascending position.
    // Only the best `limit` are kept.
    [[nodiscard]] std::vector<std::pair<uint32_t, double>>
    scores(std::string_view query, std::size_t limit = SIZE_MAX) const;

    // The query's reference score: the sum of the inverse document frequencies of its
    // distinct tokens (ln 2 each over no chunks); 0 for a query without tokens.
    [[nodiscard]] double ideal(std::string_view query) const;

    [[nodiscard]] std::size_t size() const { return lengths_.size(); }
    [[nodiscard]] double avg_length() const { return avgLength_; }

private:
    struct Posting {
        uint32_t position;
        uint32_t count;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };

    // Distinct tokens of a query in order of first occurrence, with their term ids (or -1).
    std::vector<int64_t> query_terms(std::string_view query) const;
    double idf(std::size_t docFreq) const;

    // Postings per term: the chunks that hold it, in position order, with its count there.
    // The same numbers as a term map per chunk, laid out so that a query visits only the
    // chunks that can score.
    std::unordered_map<std::string, uint32_t, Hash, std::equal_to<>> terms_;
    std::vector<std::vector<Posting>> postings_;
    std::vector<uint32_t> lengths_;
    double avgLength_ = 0;
};

} // namespace pelnor
