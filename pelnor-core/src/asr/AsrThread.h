#pragma once

#include "runtime/CoreError.h"

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace pelnor {

// A named thread with a stack size of its own, which std::thread cannot set. Dropping the
// handle detaches the thread; join() waits for it.
class AsrThread {
public:
    AsrThread(AsrThread&& other) noexcept;
    AsrThread& operator=(AsrThread&& other) noexcept;
    AsrThread(const AsrThread&) = delete;
    ~AsrThread();

    // Starts `body` on a new thread called `name`. Fails with Internal
    // "thread spawn failed: {}" and the system's reason.
    [[nodiscard]] static CoreResult<AsrThread> spawn(std::string name, std::size_t stackBytes,
                                                     std::function<void()> body);

    // True on the thread this handle runs.
    bool is_current() const;

    // Waits for the thread to end; the handle is then empty.
    void join();

private:
    explicit AsrThread(pthread_t thread) : thread_(thread), joinable_(true) {}

    pthread_t thread_{};
    bool joinable_ = false;
};

} // namespace pelnor
