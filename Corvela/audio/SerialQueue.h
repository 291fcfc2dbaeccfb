#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corvela {

// Runs jobs one at a time, in the order posted, on a thread of its own with the given name.
// post() and flush() may be called from any thread; flush() must not be called from a job.
// The destructor runs what is queued and joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> job);

    // Waits until every job posted before the call has run; false when that took longer
    // than `timeout`.
    bool flush(std::chrono::nanoseconds timeout = std::chrono::hours(1));

    // Whether the caller runs on this queue's thread.
    [[nodiscard]] bool isCurrent() const;

private:
    void run();

    std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace corvela
