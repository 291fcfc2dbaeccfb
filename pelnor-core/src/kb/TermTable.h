#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelnor::kb {

// The vocabulary of a keyword model: token text -> dense id (0, 1, 2... in order of first
// insertion). Open addressing with short tokens kept in the slot itself, so that a lookup
// over a vocabulary of millions of character pairs costs about one cache miss. Not
// thread-safe to change; lookups on an unchanging table may run on any thread.
class TermTable {
public:
    // The id of `token`, adding it when new.
    uint32_t intern(std::string_view token);

    // The id of `token`, or nothing when the table lacks it.
    [[nodiscard]] std::optional<uint32_t> find(std::string_view token) const;

    [[nodiscard]] std::size_t size() const { return count_; }

private:
    static constexpr std::size_t kInline = 22;
    struct Slot {
        uint64_t hash = 0;
        uint32_t id = UINT32_MAX; // UINT32_MAX: empty
        uint8_t length = 0;       // of the inline text; 255 when the text lives in longText_
        char text[kInline] = {};
    };

    static uint64_t hash_of(std::string_view token);
    bool matches(const Slot& slot, uint64_t hash, std::string_view token) const;
    void grow();

    std::vector<Slot> slots_;
    std::vector<std::pair<uint32_t, std::string>> longText_; // (id, text), by id order
    std::vector<uint32_t> longIndex_;                        // id -> index in longText_
    std::size_t count_ = 0;
};

} // namespace pelnor::kb
