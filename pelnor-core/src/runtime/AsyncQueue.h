#pragma once

#include "runtime/CoreError.h"
#include "runtime/Future.h"

#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <utility>

namespace pelnor {

// A queue from producers to one consumer that awaits its items: unbounded, so a producer
// never waits. The producer yields items and then ends the queue once, normally (finish) or
// with an error (fail); whatever is yielded or ended after that is dropped. The consumer
// asks next() for a future of the next item: every item yielded before the end comes out,
// in order, and then the end (no item, or the error), as often as it is asked. Meant for one
// consumer; next() calls pending at once are answered in the order they were made. Every
// member may be called from any thread; futures are set outside the lock, on the thread
// that yields or ends.
template <class T, class E = CoreError> class AsyncQueue {
public:
    using Next = std::expected<std::optional<T>, E>;

    // False, and the item dropped, once the queue has ended.
    bool yield(T item) {
        std::optional<Promise<std::optional<T>, E>> waiter;
        {
            std::lock_guard lock(mutex_);
            if (end_) {
                return false;
            }
            if (waiters_.empty()) {
                items_.push_back(std::move(item));
                return true;
            }
            waiter.emplace(std::move(waiters_.front()));
            waiters_.pop_front();
        }
        waiter->set(std::optional<T>(std::move(item)));
        return true;
    }

    void finish() { end(std::optional<T>()); }
    void fail(E error) { end(std::unexpected(std::move(error))); }

    [[nodiscard]] Future<std::optional<T>, E> next() {
        std::lock_guard lock(mutex_);
        if (!items_.empty()) {
            auto item = std::move(items_.front());
            items_.pop_front();
            return Future<std::optional<T>, E>::ready_with(std::optional<T>(std::move(item)));
        }
        if (end_) {
            return Future<std::optional<T>, E>::ready_with(*end_);
        }
        waiters_.emplace_back();
        return waiters_.back().future();
    }

    [[nodiscard]] bool ended() const {
        std::lock_guard lock(mutex_);
        return end_.has_value();
    }

    // The items not yet taken, which the consumer will then not see.
    [[nodiscard]] std::deque<T> takeAll() {
        std::lock_guard lock(mutex_);
        return std::exchange(items_, {});
    }

private:
    void end(Next last) {
        std::deque<Promise<std::optional<T>, E>> waiting;
        {
            std::lock_guard lock(mutex_);
            if (end_) {
                return;
            }
            end_ = last;
            waiting.swap(waiters_);
        }
        for (auto& waiter : waiting) {
            waiter.set(last);
        }
    }

    mutable std::mutex mutex_;
    std::deque<T> items_;
    std::optional<Next> end_;
    std::deque<Promise<std::optional<T>, E>> waiters_;
};

} // namespace pelnor
