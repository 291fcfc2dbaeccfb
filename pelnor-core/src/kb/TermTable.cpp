#include "kb/TermTable.h"

#include <cstring>

namespace pelnor::kb {

uint64_t TermTable::hash_of(std::string_view token) {
    // FNV-1a with a final mix, enough spread for power-of-two tables.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (char c : token) {
        h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ULL;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
}

bool TermTable::matches(const Slot& slot, uint64_t hash, std::string_view token) const {
    if (slot.hash != hash) {
        return false;
    }
    if (slot.length != 255) {
        return slot.length == token.size() &&
               std::memcmp(slot.text, token.data(), token.size()) == 0;
    }
    return longText_[longIndex_[slot.id]].second == token;
}

std::optional<uint32_t> TermTable::find(std::string_view token) const {
    if (slots_.empty()) {
        return std::nullopt;
    }
    const uint64_t hash = hash_of(token);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.id == UINT32_MAX) {
            return std::nullopt;
        }
        if (matches(slot, hash, token)) {
            return slot.id;
        }
    }
}

uint32_t TermTable::intern(std::string_view token) {
    if ((count_ + 1) * 2 > slots_.size()) {
        grow();
    }
    const uint64_t hash = hash_of(token);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.id == UINT32_MAX) {
            slot.hash = hash;
            slot.id = static_cast<uint32_t>(count_++);
            if (token.size() <= kInline) {
                slot.length = static_cast<uint8_t>(token.size());
                std::memcpy(slot.text, token.data(), token.size());
                longIndex_.push_back(UINT32_MAX);
            } else {
                slot.length = 255;
                longIndex_.push_back(static_cast<uint32_t>(longText_.size()));
                longText_.emplace_back(slot.id, std::string(token));
            }
            return slot.id;
        }
        if (matches(slot, hash, token)) {
            return slot.id;
        }
    }
}

void TermTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.id == UINT32_MAX) {
            continue;
        }
        std::size_t i = slot.hash & mask;
        while (slots_[i].id != UINT32_MAX) {
            i = (i + 1) & mask;
        }
        slots_[i] = slot;
    }
}

} // namespace pelnor::kb
