#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace corvela {

// Lets the owner of a piece of asynchronous work ask it to stop. The work checks
// isCancelled() at its own points or registers what to do with onCancel(). Shared by
// pointer between the two sides; safe from any thread. A cancelled token stays cancelled.
class CancellationToken {
public:
    void cancel() {
        std::vector<std::function<void()>> actions;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                return;
            }
            cancelled_ = true;
            actions.swap(actions_);
        }
        for (auto& action : actions) {
            action();
        }
    }

    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // Runs `action` once on cancel(), on the cancelling thread; at once on this thread when
    // the token is already cancelled.
    void onCancel(std::function<void()> action) {
        {
            std::lock_guard lock(mutex_);
            if (!cancelled_) {
                actions_.push_back(std::move(action));
                return;
            }
        }
        action();
    }

private:
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::vector<std::function<void()>> actions_;
};

} // namespace corvela
