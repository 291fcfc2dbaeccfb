#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace pelnor::kb {

// A list of plain values kept in blocks of one size: it grows without copying what it holds
// and without the free room of a vector that doubles, so that many lists growing side by side
// never need twice their size at once.
template <class T> class BlockList {
public:
    void push_back(const T& value) {
        if (size_ % kBlock == 0) {
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        }
        blocks_.back()[size_ % kBlock] = value;
        ++size_;
    }
    [[nodiscard]] T& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
    [[nodiscard]] const T& operator[](std::size_t i) const {
        return blocks_[i / kBlock][i % kBlock];
    }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kBlock = 16384;
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::size_t size_ = 0;
};

} // namespace pelnor::kb
