#include "kb/TermTable.h"

namespace pelnor::kb {

uint64_t TermTable::hash_of(std::string_view token) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : token) {
        h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

uint32_t TermTable::intern(std::string_view token, uint64_t hash) {
    if ((size() + 1) * 4 > slots_.size() * 3) {
        grow();
    }
    const uint64_t tag = hash & 0xFFFFFFFF00000000ULL;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = slots_[i];
        if (slot == 0) {
            const auto id = static_cast<uint32_t>(size());
            slots_[i] = tag | (uint64_t(id) + 1);
            text_ += token;
            ends_.push_back(text_.size());
            return id;
        }
        if ((slot & 0xFFFFFFFF00000000ULL) == tag) {
            const auto id = static_cast<uint32_t>((slot & 0xFFFFFFFFULL) - 1);
            if (text(id) == token) {
                return id;
            }
        }
    }
}

void TermTable::grow() {
    slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (uint32_t id = 0; id < size(); ++id) {
        const uint64_t hash = hash_of(text(id));
        std::size_t i = hash & mask;
        while (slots_[i] != 0) {
            i = (i + 1) & mask;
        }
        slots_[i] = (hash & 0xFFFFFFFF00000000ULL) | (uint64_t(id) + 1);
    }
}

} // namespace pelnor::kb
