#pragma once

#include <cstdint>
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
        std::vector<Action> actions;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_) {
                return;
            }
            cancelled_ = true;
            actions.swap(actions_);
        }
        for (auto& action : actions) {
            action.run();
        }
    }

    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // Runs `action` once on cancel(), on the cancelling thread; at once on this thread when
    // the token is already cancelled. The result names the registration for removeOnCancel.
    std::uint64_t onCancel(std::function<void()> action) {
        std::uint64_t id = 0;
        {
            std::lock_guard lock(mutex_);
            id = ++lastId_;
            if (!cancelled_) {
                actions_.push_back({id, std::move(action)});
                return id;
            }
        }
        action();
        return id;
    }

    // Drops a registration that is no longer needed (the work it would stop has ended), so
    // that a long-lived token does not gather them; an unknown id is ignored.
    void removeOnCancel(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        std::erase_if(actions_, [id](const Action& action) { return action.id == id; });
    }

private:
    struct Action {
        std::uint64_t id = 0;
        std::function<void()> run;
    };

    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::uint64_t lastId_ = 0;
    std::vector<Action> actions_;
};

} // namespace corvela
