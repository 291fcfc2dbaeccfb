/*
 * Recycles model arrays through one pool per shape and element type, with a single mutex over all
 * pools. getArray() takes an array out and returnArray() puts it back, so one that is not returned
 * is simply lost to the cache. prewarm() fills pools ahead of use.
 */
#include "hub/arrays/ArrayCache.h"

#include "hub/arrays/PaddedArrays.h"

#include <algorithm>

namespace pelnor::speech {

ArrayCache& ArrayCache::shared() {
    // Never deleted, so the cache still works for code that runs during static destruction.
    static ArrayCache* const instance = new ArrayCache();
    return *instance;
}

Tensor ArrayCache::getArray(const std::vector<std::int64_t>& shape, TensorType dataType) {
    {
        std::lock_guard lock(mutex_);
        auto it = cache_.find({shape, dataType});
        if (it != cache_.end() && !it->second.empty()) {
            Tensor array = it->second.back();
            it->second.pop_back();
            return array;
        }
    }
    // The lock is already released here, so a slow allocation does not hold up other threads.
    return PaddedArrays::createAlignedArray(shape, dataType, true);
}

void ArrayCache::returnArray(const Tensor& array) {
    std::lock_guard lock(mutex_);
    const std::size_t keys = cache_.size();
    // Keys are counted before this array's own key is added: with 4 present the pool takes up to
    // 25 arrays, with more than 100 none.
    const std::size_t limit = keys >= 2 ? maxCacheSize / keys : maxCacheSize;
    auto& pool = cache_[{array.shape(), array.dataType()}];
    if (pool.size() < limit) {
        pool.push_back(array);
    }
}

void ArrayCache::prewarm(
    const std::vector<std::pair<std::vector<std::int64_t>, TensorType>>& shapes) {
    const std::size_t n = shapes.size();
    if (n == 0) {
        return;
    }
    // For 30 keys this is min(100 / 30, 5) = 3 each; above 100 keys it is 0, which empties the
    // listed pools.
    std::size_t each = n == 1 ? 5 : n > 100 ? 0 : std::min<std::size_t>(maxCacheSize / n, 5);
    std::lock_guard lock(mutex_);
    for (const auto& [shape, dataType] : shapes) {
        std::vector<Tensor> pool;
        try {
            for (std::size_t i = 0; i < each; ++i) {
                pool.push_back(PaddedArrays::createAlignedArray(shape, dataType, true));
            }
        } catch (const PaddedArrays::Error&) {
            // A shape that cannot be allocated keeps whatever pool it had.
            continue;
        }
        cache_[{shape, dataType}] = std::move(pool);
    }
}

std::size_t ArrayCache::pooled(const std::vector<std::int64_t>& shape, TensorType dataType) const {
    std::lock_guard lock(mutex_);
    auto it = cache_.find({shape, dataType});
    return it == cache_.end() ? 0 : it->second.size();
}

} // namespace pelnor::speech
