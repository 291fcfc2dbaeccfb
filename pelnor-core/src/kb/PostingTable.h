#pragma once

#include "kb/PostingList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelnor::kb {

// The tokens of a keyword model whose hashes fall in one range, with their postings, in one
// block of bytes and a table of offsets into it. Per token the block holds the text's length,
// the text, the number of chunks and the PostingList. Its maker may lay out the records'
// heads first and write their postings afterwards, before anyone reads it; from then on it is
// immutable and lookups may run on any thread.
class PostingTable {
public:
    PostingTable() = default;
    // `bytes` with a token's record at each of `starts`.
    PostingTable(std::string bytes, const std::vector<uint64_t>& starts);

    // The postings of `token`, whose TermTable::hash_of is `hash`; empty when no chunk holds it.
    [[nodiscard]] PostingList find(std::string_view token, uint64_t hash) const;

    // The slot that holds the record of `token`, or slot_count() when there is none.
    [[nodiscard]] std::size_t slot_of(std::string_view token, uint64_t hash) const;
    [[nodiscard]] std::size_t slot_count() const { return slots_.size(); }
    // For the maker: the first byte of the postings of the record in `slot`.
    [[nodiscard]] char* postings_in(std::size_t slot);

private:
    [[nodiscard]] std::size_t home(uint64_t hash) const {
        return static_cast<std::size_t>((hash & 0xFFFFFFFFULL) * slots_.size() >> 32);
    }

    std::string bytes_;
    // A record's start + 1, or 0 for an empty slot; a third of the slots stay empty.
    std::vector<uint64_t> slots_;
};

} // namespace pelnor::kb
