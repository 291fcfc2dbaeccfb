#pragma once

#include "hub/arrays/Tensor.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace pelnor::speech {

// Aligned model arrays with a pool of reusable ones by key. The pool's operations are
// serialised by one lock; a pooled array comes back as its last user left it.
class ArrayPool {
public:
    // A zero-filled aligned array; throws PaddedArrays::Error (allocationFailed for any
    // other failure).
    Tensor createAlignedArray(const std::vector<std::int64_t>& shape, TensorType dataType);

    // The pooled array of `key` when its shape and type match, else a new zero-filled one
    // that replaces it in the pool.
    Tensor getPooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                           TensorType dataType);
    // Always a new zero-filled array, stored under `key`.
    Tensor initializePooledBuffer(const std::string& key, const std::vector<std::int64_t>& shape,
                                  TensorType dataType);
    void clearBufferPool();

    // Copies `source` into a float32 array from element `offset` on, in logical order (rows
    // padded in memory are respected); with `pad` the rest of the array becomes 0. Nothing
    // happens for another element type or an offset beyond the array.
    void optimizedCopy(std::span<const float> source, const Tensor& destination,
                       std::int64_t offset, bool pad);

    // A view of `shape` on the source's memory from `offset` elements on, with the aligned
    // strides of that shape. Throws PaddedArrays::Error(invalidArrayBounds) when it does
    // not fit.
    Tensor createZeroCopyView(const Tensor& source, const std::vector<std::int64_t>& shape,
                              std::int64_t offset);

private:
    std::mutex bufferLock_;
    std::map<std::string, Tensor> bufferPool_;
};

} // namespace pelnor::speech
