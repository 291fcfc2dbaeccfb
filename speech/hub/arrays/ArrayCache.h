#pragma once

#include "hub/arrays/Tensor.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace pelnor::speech {

// A process-wide pool of free model arrays per shape and element type. Its operations run one
// at a time; an array taken back out keeps what its last user left in it.
class ArrayCache {
public:
    static constexpr int maxCacheSize = 100;

    static ArrayCache& shared();

    // The last pooled array of that shape and type, or a new zeroed aligned one. Throws
    // PaddedArrays::Error when none can be made.
    Tensor getArray(const std::vector<std::int64_t>& shape, TensorType dataType);
    // Keeps `array` for reuse while its pool holds fewer than 100 / (number of keys) arrays.
    void returnArray(const Tensor& array);
    // Replaces the pools of the listed keys with fresh zeroed arrays: 5 for one key,
    // min(100 / n, 5) each for up to 100 keys, none above.
    void prewarm(const std::vector<std::pair<std::vector<std::int64_t>, TensorType>>& shapes);

    // The number of pooled arrays of a key.
    std::size_t pooled(const std::vector<std::int64_t>& shape, TensorType dataType) const;

private:
    using Key = std::pair<std::vector<std::int64_t>, TensorType>;
    mutable std::mutex mutex_;
    std::map<Key, std::vector<Tensor>> cache_;
};

} // namespace pelnor::speech
