/*
 * Runs a counted set of tasks on the blocking pool with bounded parallelism. The caller posts the
 * first few indexes, and each task that ends well posts the next one itself, so no dispatcher
 * thread is needed. Counters and the first error live in a shared Group under one mutex, and the
 * caller sleeps on its condition variable until nothing runs.
 */
#include "hub/common/TaskGroup.h"

#include "hub/common/CurrentCancellation.h"
#include "runtime/Runtime.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace pelnor::speech {

namespace {

struct Group {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t next = 0;
    std::size_t running = 0;
    std::exception_ptr firstError;
    std::shared_ptr<CancellationToken> cancellation;
    // Borrowed from the caller, which stays blocked until running is 0, so it outlives every use.
    const std::function<void(std::size_t)>* task = nullptr;
    std::size_t count = 0;
};

void start(const std::shared_ptr<Group>& group, std::size_t index) {
    runtime().post_blocking([group, index] {
        std::exception_ptr error;
        {
            CancellationScope scope(group->cancellation);
            try {
                // An exception from this check is recorded like a failure of the task itself.
                checkCancellation(*group->cancellation);
                (*group->task)(index);
            } catch (...) {
                error = std::current_exception();
            }
        }
        std::unique_lock lock(group->mutex);
        --group->running;
        if (error && !group->firstError) {
            group->firstError = error;
            lock.unlock();
            group->cancellation->cancel();
            lock.lock();
        } else if (!group->firstError && group->next < group->count) {
            // The slot is refilled under the same lock that freed it, so the waiter can't see
            // running at 0 between two tasks. With count 5 and width 2, whichever of tasks 0 and 1
            // ends first starts task 2.
            std::size_t following = group->next++;
            ++group->running;
            start(group, following);
        }
        group->changed.notify_all();
    });
}

} // namespace

void runTaskGroup(std::size_t count, std::size_t width,
                  const std::function<void(std::size_t index)>& task) {
    if (count == 0) {
        return;
    }
    auto group = std::make_shared<Group>();
    group->cancellation = CancellationToken::childOf(currentCancellation());
    group->task = &task;
    group->count = count;
    std::unique_lock lock(group->mutex);
    std::size_t first = std::min(count, std::max<std::size_t>(width, 1));
    for (std::size_t i = 0; i < first; ++i) {
        ++group->running;
        ++group->next;
        start(group, i);
    }
    group->changed.wait(lock, [&] {
        return group->running == 0 && (group->firstError || group->next == group->count);
    });
    if (group->firstError) {
        std::rethrow_exception(group->firstError);
    }
}

} // namespace pelnor::speech
