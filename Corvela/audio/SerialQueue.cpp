/*
 * Passes jobs from any thread to one worker through a deque guarded by a mutex. run() takes a job
 * out under the lock but runs it with the lock released, so a job may itself call post().
 */
#include "audio/SerialQueue.h"

#include <pthread.h>

#include <future>
#include <memory>

namespace corvela {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

bool SerialQueue::flush(std::chrono::nanoseconds timeout) {
    // Shared with the queued job, which may still set the promise after a timeout has made flush()
    // return.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    post([done] { done->set_value(); });
    return future.wait_for(timeout) == std::future_status::ready;
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::run() {
    // Thread names are at most 15 characters.
    pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // An empty deque here means stopping_ is set; while jobs remain, they run first even
            // during shutdown.
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

} // namespace corvela
