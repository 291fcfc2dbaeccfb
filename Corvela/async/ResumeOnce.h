#pragma once

#include "runtime/Future.h"

#include <mutex>
#include <optional>
#include <utility>

namespace corvela {

// Resumes one waiting caller at most once, whoever of several racing tasks gets there first:
// the bounded wait hands one of these to its operation and to its timer. The continuation is
// the promise whose future the caller awaits. Any thread may call resume(); the lock is held
// only while the continuation is taken out, and the caller is resumed outside it.
template <class T> class ResumeOnce {
public:
    explicit ResumeOnce(pelnor::Promise<T> continuation) : continuation_(std::move(continuation)) {}

    // Resumes the caller with `value` the first time; later calls do nothing.
    void resume(T value) {
        std::optional<pelnor::Promise<T>> taken;
        {
            std::lock_guard guard(lock_);
            taken.swap(continuation_);
        }
        if (taken) {
            taken->set(std::move(value));
        }
    }

private:
    std::optional<pelnor::Promise<T>> continuation_;
    std::mutex lock_;
};

} // namespace corvela
