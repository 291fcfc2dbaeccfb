/*
 * Hands out aligned arrays, keeps named ones for reuse and copies floats into them. A named buffer
 * stays in the pool while callers use it, so repeated requests with the same key, shape and type
 * share one memory block. The lock covers the map, not the contents of the arrays, so users of one
 * key must coordinate their writes themselves.
 */
#include "hub/arrays/ArrayPool.h"

#include "hub/arrays/PaddedArrays.h"

#include <algorithm>

namespace pelnor::speech {

Tensor ArrayPool::createAlignedArray(const std::vector<std::int64_t>& shape, TensorType dataType) {
    try {
        return PaddedArrays::createAlignedArray(shape, dataType, true);
    } catch (const PaddedArrays::Error&) {
        // Errors from PaddedArrays keep their own kind; others, such as std::bad_alloc while
        // building the strides, become allocationFailed.
        throw;
    } catch (...) {
        throw PaddedArrays::Error(PaddedArrays::PaddedArrayError::allocationFailed);
    }
}

Tensor ArrayPool::getPooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                                  TensorType dataType) {
    std::lock_guard lock(bufferLock_);
    auto it = bufferPool_.find(key);
    if (it != bufferPool_.end() && it->second.shape() == shape &&
        it->second.dataType() == dataType) {
        return it->second;
    }
    Tensor array = createAlignedArray(shape, dataType);
    // This drops only the pool's reference to a replaced array; a caller still holding it keeps
    // its memory alive.
    bufferPool_[key] = array;
    return array;
}

Tensor ArrayPool::initializePooledBuffer(const std::string& key,
                                         const std::vector<std::int64_t>& shape,
                                         TensorType dataType) {
    std::lock_guard lock(bufferLock_);
    Tensor array = createAlignedArray(shape, dataType);
    bufferPool_[key] = array;
    return array;
}

void ArrayPool::clearBufferPool() {
    std::lock_guard lock(bufferLock_);
    bufferPool_.clear();
}

void ArrayPool::optimizedCopy(std::span<const float> source, const Tensor& destination,
                              std::int64_t offset, bool pad) {
    const std::int64_t count = destination.count();
    if (destination.dataType() != TensorType::float32 || offset < 0 || offset > count) {
        return;
    }
    // With count 10, offset 7 and 5 source values, n is 3 and the last two values are dropped. An
    // offset equal to count passes the check above and copies nothing.
    const std::int64_t n =
        std::min<std::int64_t>(count - offset, static_cast<std::int64_t>(source.size()));
    float* data = destination.as<float>();
    if (destination.isDense()) {
        std::copy_n(source.data(), n, data + offset);
        // Only elements after the copied ones are cleared; those before `offset` keep their
        // values.
        if (pad) {
            std::fill(data + offset + n, data + count, 0.0f);
        }
        return;
    }
    // In a padded array logical neighbours may lie apart in memory, so each index goes through
    // offsetOf().
    for (std::int64_t i = 0; i < n; ++i) {
        data[destination.offsetOf(offset + i)] = source[static_cast<std::size_t>(i)];
    }
    if (pad) {
        for (std::int64_t i = offset + n; i < count; ++i) {
            data[destination.offsetOf(i)] = 0.0f;
        }
    }
}

Tensor ArrayPool::createZeroCopyView(const Tensor& source, const std::vector<std::int64_t>& shape,
                                     std::int64_t offset) {
    auto strides = PaddedArrays::calculateOptimalStrides(shape);
    // The size is in memory elements, row padding included: shape {2, 10} needs 16 × 2 = 32
    // although it holds 20. Checking here first makes an oversized view fail with
    // invalidArrayBounds and not with the invalidShape that PaddedArrays would throw.
    std::int64_t viewSpan = shape.empty() ? 0 : strides[0] * shape[0];
    if (offset < 0 || offset + viewSpan > source.span()) {
        throw PaddedArrays::Error(PaddedArrays::PaddedArrayError::invalidArrayBounds);
    }
    return PaddedArrays::createZeroCopyView(source, offset, shape, strides);
}

} // namespace pelnor::speech
