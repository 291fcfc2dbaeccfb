#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace pelnor {

// A chunk's embedding vector: an unchanging run of floats that every copy of the chunk shares,
// so that the search view and the stored index hold one copy between them. The vectors of one
// stored index sit side by side in one block, so that a scan over them reads memory in order.
class ChunkVector {
public:
    ChunkVector() = default;
    ChunkVector(std::vector<float> values);
    ChunkVector(std::initializer_list<float> values);
    // `size` floats from `first`, kept alive by `block`.
    ChunkVector(std::shared_ptr<const void> block, const float* first, std::size_t size);

    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] const float* data() const { return data_.get(); }
    [[nodiscard]] const float* begin() const { return data_.get(); }
    [[nodiscard]] const float* end() const { return data_.get() + size_; }
    [[nodiscard]] float operator[](std::size_t i) const { return data_.get()[i]; }
    operator std::span<const float>() const { return {data(), size_}; }
    void clear() { *this = {}; }

    // The same components, in the same order.
    friend bool operator==(const ChunkVector& a, const ChunkVector& b);

    // Gives the non-empty vectors of `vectors` one shared block, in order.
    static void pack(const std::vector<ChunkVector*>& vectors);

private:
    std::shared_ptr<const float> data_;
    std::size_t size_ = 0;
};

} // namespace pelnor
