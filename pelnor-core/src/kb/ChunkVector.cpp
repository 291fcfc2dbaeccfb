/*
 * Builds the shared float storage behind ChunkVector and moves several vectors into one common
 * block. Each data pointer is aliased: it points at the vector's first float while its reference
 * count keeps the whole allocation alive. Zero length is held as a null pointer.
 */
#include "kb/ChunkVector.h"

#include <algorithm>

namespace pelnor {

namespace {

std::shared_ptr<const float> copy_of(const float* first, std::size_t size) {
    if (size == 0) {
        return {};
    }
    std::shared_ptr<float[]> block(new float[size]);
    std::copy_n(first, size, block.get());
    return {block, block.get()};
}

} // namespace

ChunkVector::ChunkVector(std::vector<float> values) : size_(values.size()) {
    if (size_ != 0) {
        auto owner = std::make_shared<const std::vector<float>>(std::move(values));
        data_ = std::shared_ptr<const float>(owner, owner->data());
    }
}

ChunkVector::ChunkVector(std::initializer_list<float> values)
    : data_(copy_of(values.begin(), values.size())), size_(values.size()) {}

ChunkVector::ChunkVector(std::shared_ptr<const void> block, const float* first, std::size_t size)
    : data_(size == 0 ? nullptr : std::move(block), size == 0 ? nullptr : first), size_(size) {}

bool operator==(const ChunkVector& a, const ChunkVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Sums the lengths first so that one allocation fits them all: lengths 3, 0 and 2 give a block of
// 5 floats, with vectors starting at 0 and 3.
void ChunkVector::pack(const std::vector<ChunkVector*>& vectors) {
    std::size_t total = 0;
    for (const ChunkVector* vector : vectors) {
        total += vector->size();
    }
    if (total == 0) {
        return;
    }
    std::shared_ptr<float[]> block(new float[total]);
    float* next = block.get();
    for (ChunkVector* vector : vectors) {
        if (vector->empty()) {
            continue;
        }
        // The copy comes before the reassignment, which drops this vector's hold on its old
        // floats.
        std::copy(vector->begin(), vector->end(), next);
        *vector = ChunkVector(block, next, vector->size());
        next += vector->size();
    }
}

} // namespace pelnor
