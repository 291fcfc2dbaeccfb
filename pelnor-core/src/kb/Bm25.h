#pragma once

#include "kb/Chunk.h"
#include "kb/KeywordPart.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelnor {

// The keyword model over a list of chunks: Okapi BM25 with k1 = 1.2 and b = 0.75 over each
// chunk's heading, a line feed and its text, tokenized by kb::tokenize. A chunk is known by
// its position in the list. The list may be given as several parts, one after the other
// (the projects' chunks, then the live ones), so that a part that did not change is not
// built again; the model is exactly that of the joined list. Immutable once built; its
// readers may share it across threads.
class Bm25 {
public:
    Bm25() = default;
    explicit Bm25(const std::vector<Chunk>& chunks);
    explicit Bm25(std::vector<std::shared_ptr<const KeywordPart>> parts);

    // The chunks with a positive score, best first; equal scores in ascending position.
    // Only the best `limit` are kept.
    [[nodiscard]] std::vector<std::pair<uint32_t, double>>
    scores(std::string_view query, std::size_t limit = SIZE_MAX) const;

    // The query's reference score: the sum of the inverse document frequencies of its
    // distinct tokens (ln 2 each over no chunks); 0 for a query without tokens.
    [[nodiscard]] double ideal(std::string_view query) const;

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] double avg_length() const { return avgLength_; }

private:
    struct Term {
        std::vector<kb::PostingList> postings; // one per part
        std::size_t docFreq = 0;
    };

    // Distinct tokens of a query in order of first occurrence.
    std::vector<Term> query_terms(std::string_view query) const;
    double idf(std::size_t docFreq) const;

    std::vector<std::shared_ptr<const KeywordPart>> parts_;
    std::vector<uint32_t> offsets_; // position of each part's first chunk
    std::size_t size_ = 0;
    double avgLength_ = 0;
};

} // namespace pelnor
