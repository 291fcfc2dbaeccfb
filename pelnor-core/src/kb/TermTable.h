#pragma once

#include "kb/BlockList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pelnor::kb {

// The vocabulary gathered while a keyword model is built: token text -> dense id (0, 1, 2...
// in order of first insertion). The texts sit end to end in one string and the table holds
// four bytes a slot, at most three quarters full, so that a vocabulary of millions of
// character pairs stays small. Not thread-safe to change.
class TermTable {
public:
    // FNV-1a with a final mix, enough spread for power-of-two tables and for picking a shard.
    [[nodiscard]] static uint64_t hash_of(std::string_view token);

    // The id of `token` (whose hash_of is `hash`), adding it when new. Throws
    // std::length_error when the texts would pass 4 GiB.
    uint32_t intern(std::string_view token, uint64_t hash);

    [[nodiscard]] std::string_view text(uint32_t id) const {
        const std::size_t begin = id == 0 ? 0 : ends_[id - 1];
        return std::string_view(text_).substr(begin, ends_[id] - begin);
    }
    [[nodiscard]] std::size_t size() const { return ends_.size(); }

private:
    void grow();

    std::vector<uint32_t> slots_; // 0: empty; otherwise the id + 1
    std::string text_;
    BlockList<uint32_t> ends_; // id -> end of its text in text_
};

} // namespace pelnor::kb
