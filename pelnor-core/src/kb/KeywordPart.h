#pragma once

#include "kb/Chunk.h"
#include "kb/PostingList.h"
#include "kb/PostingTable.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pelnor {

// The keyword statistics of one run of chunks: for each token, the chunks that hold it
// (positions within the run, ascending) with its count there, and each chunk's token
// count. The indexed text of a chunk is its heading, a line feed and its text. A large run
// is tokenized on several threads, and its tokens are kept in shards by hash, each gathered
// and written by a thread of its own. Immutable once built; a Bm25 model reads one or more
// parts as one list.
class KeywordPart {
public:
    KeywordPart() = default;
    explicit KeywordPart(const std::vector<Chunk>& chunks);

    [[nodiscard]] std::size_t size() const { return lengths_.size(); }
    [[nodiscard]] uint64_t total_length() const { return totalLength_; }
    [[nodiscard]] uint32_t length(uint32_t position) const { return lengths_[position]; }

    // The postings of `token`; empty when no chunk of the part holds it.
    [[nodiscard]] kb::PostingList postings(std::string_view token) const;

private:
    // A shard, and a thread, for each kShardChunks chunks, up to kMaxShards.
    static constexpr std::size_t kShardChunks = 8192;
    static constexpr std::size_t kMaxShards = 8;
    // The shards whose postings are written in one pass over the chunks.
    static constexpr std::size_t kRoundShards = 2;

    std::vector<kb::PostingTable> shards_;
    std::vector<uint32_t> lengths_;
    uint64_t totalLength_ = 0;
};

} // namespace pelnor
