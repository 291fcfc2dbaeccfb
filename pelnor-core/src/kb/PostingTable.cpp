/*
 * Builds and searches an open-addressing hash table whose slots point into one block of bytes. The
 * constructor places the records, slot_of() follows the same probe path, and find() reads on from
 * the token to its postings. Slots keep no hash, so a match is decided by the token's text.
 */
#include "kb/PostingTable.h"

#include "kb/TermTable.h"

namespace pelnor::kb {

namespace {

// Leaves `p` just past the text, at the number of chunks.
std::string_view record_text(const std::string& bytes, uint64_t start, const uint8_t*& p) {
    p = reinterpret_cast<const uint8_t*>(bytes.data()) + start;
    const auto length = static_cast<std::size_t>(read_varint(p));
    std::string_view text(reinterpret_cast<const char*>(p), length);
    p += length;
    return text;
}

} // namespace

// 4 records get 4 + 2 + 1 = 7 slots. One is always empty, which ends every failed probe.
PostingTable::PostingTable(std::string bytes, const std::vector<uint64_t>& starts)
    : bytes_(std::move(bytes)), slots_(starts.size() + starts.size() / 2 + 1, 0) {
    for (uint64_t start : starts) {
        const uint8_t* p = nullptr;
        std::size_t i = home(TermTable::hash_of(record_text(bytes_, start, p)));
        while (slots_[i] != 0) {
            i = i + 1 == slots_.size() ? 0 : i + 1;
        }
        slots_[i] = start + 1;
    }
}

std::size_t PostingTable::slot_of(std::string_view token, uint64_t hash) const {
    if (slots_.empty()) {
        // Equals slot_count(), so it means "none".
        return 0;
    }
    for (std::size_t i = home(hash);; i = i + 1 == slots_.size() ? 0 : i + 1) {
        if (slots_[i] == 0) {
            return slots_.size();
        }
        const uint8_t* p = nullptr;
        if (record_text(bytes_, slots_[i] - 1, p) == token) {
            return i;
        }
    }
}

PostingList PostingTable::find(std::string_view token, uint64_t hash) const {
    const std::size_t slot = slot_of(token, hash);
    if (slot == slots_.size()) {
        return {};
    }
    const uint8_t* p = nullptr;
    record_text(bytes_, slots_[slot] - 1, p);
    const auto size = static_cast<std::size_t>(read_varint(p));
    return {p, size};
}

// `slot` must hold a record.
char* PostingTable::postings_in(std::size_t slot) {
    const uint8_t* p = nullptr;
    record_text(bytes_, slots_[slot] - 1, p);
    read_varint(p);
    return bytes_.data() + (p - reinterpret_cast<const uint8_t*>(bytes_.data()));
}

} // namespace pelnor::kb
