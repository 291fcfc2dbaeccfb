#pragma once

namespace pelnor::speech {

// Mixed into an error type whose failures lie outside the model cache (a bad argument, a
// device refusing work): when preservesModelCache() is true, a failed load keeps the cache
// instead of deleting and downloading it again.
class ModelCachePreservingError {
public:
    virtual ~ModelCachePreservingError() = default;
    virtual bool preservesModelCache() const = 0;
};

} // namespace pelnor::speech
