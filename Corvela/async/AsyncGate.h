#pragma once

#include "runtime/Future.h"

#include <deque>
#include <mutex>

namespace corvela {

// Lets at most `limit` requests run at once. A request that finds every slot taken waits in
// one of two first-come-first-served queues; every waiting high request is admitted before
// any waiting normal one (so normal requests can wait as long as high ones keep coming). A
// release hands its slot straight to the next waiter. Safe from any thread.
class AsyncGate {
public:
    explicit AsyncGate(int limit) : limit_(limit) {}

    // Completes once the request holds a slot; it must then call release() exactly once.
    pelnor::Future<void> acquire(bool high);
    void release();

    int inFlight() const;
    int waiting() const;

private:
    const int limit_;
    mutable std::mutex mutex_;
    int inFlight_ = 0;
    std::deque<pelnor::Promise<void>> high_;
    std::deque<pelnor::Promise<void>> normal_;
};

} // namespace corvela
