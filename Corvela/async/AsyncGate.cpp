/*
 * Counts the slots in use and, on release, hands a freed slot straight to a waiter, so the count
 * never dips while a request is queued.
 */
#include "async/AsyncGate.h"

#include <optional>

namespace corvela {

pelnor::Future<void> AsyncGate::acquire(bool high) {
    pelnor::Promise<void> admitted;
    {
        std::lock_guard lock(mutex_);
        if (inFlight_ >= limit_) {
            (high ? high_ : normal_).push_back(admitted);
            return admitted.future();
        }
        ++inFlight_;
    }
    admitted.set({});
    return admitted.future();
}

void AsyncGate::release() {
    std::optional<pelnor::Promise<void>> next;
    {
        std::lock_guard lock(mutex_);
        auto& queue = !high_.empty() ? high_ : normal_;
        if (queue.empty()) {
            --inFlight_;
        } else {
            next = queue.front(); // the slot passes over: inFlight stays
            queue.pop_front();
        }
    }
    // Set outside the lock, so that a continuation run inside set() can call back into the gate
    // without locking mutex_ twice.
    if (next) {
        next->set({});
    }
}

int AsyncGate::inFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

int AsyncGate::waiting() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(high_.size() + normal_.size());
}

} // namespace corvela
