#pragma once

#include "kb/Chunk.h"
#include "kb/TermTable.h"

#include <cstdint>
#include <vector>

namespace pelnor {

// The keyword statistics of one run of chunks: for each token, the chunks that hold it
// (positions within the run, ascending) with its count there, and each chunk's token
// count. The indexed text of a chunk is its heading, a line feed and its text. Immutable
// once built; a Bm25 model reads one or more parts as one list.
class KeywordPart {
public:
    struct Posting {
        uint32_t position;
        uint32_t count;
    };

    KeywordPart() = default;
    explicit KeywordPart(const std::vector<Chunk>& chunks);
    // The chunks [begin, end) of `chunks`, at positions from 0.
    KeywordPart(const std::vector<Chunk>& chunks, std::size_t begin, std::size_t end);

    [[nodiscard]] std::size_t size() const { return lengths_.size(); }
    [[nodiscard]] uint64_t total_length() const { return totalLength_; }
    [[nodiscard]] uint32_t length(uint32_t position) const { return lengths_[position]; }

    // The postings of `token`; empty when no chunk of the part holds it.
    [[nodiscard]] const std::vector<Posting>& postings(std::string_view token) const;

private:
    kb::TermTable terms_;
    std::vector<std::vector<Posting>> postings_;
    std::vector<uint32_t> lengths_;
    uint64_t totalLength_ = 0;
};

} // namespace pelnor
