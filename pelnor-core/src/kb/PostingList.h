#pragma once

#include <cstddef>
#include <cstdint>

namespace pelnor::kb {

// Reads one unsigned LEB128 number and moves past it.
inline uint64_t read_varint(const uint8_t*& p) {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t byte = *p++;
        value |= uint64_t(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return value;
        }
    }
}

// The chunks that hold one token, ascending by position, each with the token's count there,
// read from their compact form: per chunk the distance from the previous one's position
// (from 0 for the first) and the count, both as unsigned LEB128 numbers.
class PostingList {
public:
    PostingList() = default;
    PostingList(const uint8_t* first, std::size_t size) : first_(first), size_(size) {}

    // The number of chunks.
    [[nodiscard]] std::size_t size() const { return size_; }

    // Calls f(position, count) for each chunk in order.
    template <class F> void for_each(F&& f) const {
        const uint8_t* p = first_;
        uint32_t position = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            position += static_cast<uint32_t>(read_varint(p));
            f(position, static_cast<uint32_t>(read_varint(p)));
        }
    }

private:
    const uint8_t* first_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace pelnor::kb
