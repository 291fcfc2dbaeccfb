#include "runtime/BlockingPool.h"

#include "runtime/ThreadName.h"

#include <thread>

namespace pelnor {

BlockingPool::BlockingPool(std::string threadName, std::size_t maxThreads,
                           std::chrono::milliseconds keepAlive)
    : threadName_(std::move(threadName)), maxThreads_(maxThreads), keepAlive_(keepAlive) {}

void BlockingPool::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    // Each idle thread takes one queued job; start a thread for the rest.
    if (jobs_.size() <= idle_) {
        wake_.notify_one();
        return;
    }
    if (threads_ < maxThreads_) {
        ++threads_;
        // The pool lives as long as the runtime, which is never destroyed.
        std::thread([this] { work(); }).detach();
    }
}

bool BlockingPool::busy() const {
    std::lock_guard lock(mutex_);
    return !jobs_.empty() || threads_ > idle_;
}

void BlockingPool::work() {
    set_thread_name(threadName_);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (jobs_.empty()) {
            ++idle_;
            bool woke = wake_.wait_for(lock, keepAlive_, [&] { return !jobs_.empty(); });
            --idle_;
            if (!woke) {
                --threads_;
                return;
            }
        }
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace pelnor
