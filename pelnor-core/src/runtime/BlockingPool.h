#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace pelnor {

// Threads for work that blocks: started on demand when no thread is idle, up to a limit,
// and ended after a while without work. Threads carry the given name. Jobs run in order of
// arrival; post() may be called from any thread.
class BlockingPool {
public:
    BlockingPool(std::string threadName, std::size_t maxThreads,
                 std::chrono::milliseconds keepAlive);
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    void post(std::function<void()> job);

    // Whether jobs are queued or running (a snapshot).
    [[nodiscard]] bool busy() const;

private:
    void work();

    const std::string threadName_;
    const std::size_t maxThreads_;
    const std::chrono::milliseconds keepAlive_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

} // namespace pelnor
