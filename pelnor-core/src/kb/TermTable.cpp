/*
 * Interns tokens in an open-addressing table that stores only ids and finds their text through
 * text_ and ends_. A lookup walks from the hash's slot until it meets the token or an empty slot.
 * Hashes are not kept, so growing computes them again from the texts.
 */
#include "kb/TermTable.h"

#include <limits>
#include <stdexcept>

namespace pelnor::kb {

uint64_t TermTable::hash_of(std::string_view token) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : token) {
        // The cast keeps bytes from 0x80 up from being sign-extended.
        h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

uint32_t TermTable::intern(std::string_view token, uint64_t hash) {
    // Checked before the probe, so that an empty slot always ends it. A table of 1024 slots
    // doubles on the call that finds 768 terms, even if the token is known.
    if ((size() + 1) * 4 > slots_.size() * 3) {
        grow();
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = slots_[i];
        if (slot == 0) {
            // ends_ holds 32-bit offsets. Thrown before anything is added.
            if (text_.size() + token.size() > std::numeric_limits<uint32_t>::max()) {
                throw std::length_error("keyword vocabulary over 4 GiB");
            }
            // A quarter more room at a time: the shards' vocabularies grow side by side,
            // and a string that doubles would hold up to twice its text.
            if (text_.size() + token.size() > text_.capacity()) {
                text_.reserve(text_.size() + text_.size() / 4 + token.size() + 4096);
            }
            const auto id = static_cast<uint32_t>(size());
            slots_[i] = id + 1;
            text_ += token;
            ends_.push_back(static_cast<uint32_t>(text_.size()));
            return id;
        }
        if (text(slot - 1) == token) {
            return slot - 1;
        }
    }
}

void TermTable::grow() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    // Ids stay as they are, and their texts all differ, so finding a free slot needs no
    // comparison.
    for (uint32_t id = 0; id < size(); ++id) {
        std::size_t i = hash_of(text(id)) & mask;
        while (slots_[i] != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = id + 1;
    }
}

} // namespace pelnor::kb
