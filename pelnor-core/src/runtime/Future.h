#pragma once

#include "runtime/CoreError.h"

#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace pelnor {

template <class T, class E = CoreError> class Future;

namespace detail {

// Posts a coroutine's resumption to the shared runtime's workers (Runtime.cpp).
void resume_on_runtime(std::coroutine_handle<> handle);

template <class T, class E> struct FutureState {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<std::expected<T, E>> result;
    std::vector<std::function<void(const std::expected<T, E>&)>> continuations;
};

} // namespace detail

// The writing end of a Future. The first set() wins; later ones are ignored. Dropping every
// Future does not stop the work that will set the result.
template <class T, class E = CoreError> class Promise {
public:
    Promise() : state_(std::make_shared<detail::FutureState<T, E>>()) {}

    Future<T, E> future() const { return Future<T, E>(state_); }

    void set(std::expected<T, E> result) const {
        std::vector<std::function<void(const std::expected<T, E>&)>> continuations;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->result) {
                return;
            }
            state_->result = std::move(result);
            continuations.swap(state_->continuations);
        }
        state_->ready.notify_all();
        for (auto& continuation : continuations) {
            continuation(*state_->result);
        }
    }

private:
    std::shared_ptr<detail::FutureState<T, E>> state_;
};

// The result of an awaitable core operation: a value or an error, once the work is done.
// Copies share one result. Any thread may wait on it, poll it or attach a continuation;
// a coroutine on the runtime may co_await it and resumes on a runtime worker.
template <class T, class E> class Future {
public:
    using Result = std::expected<T, E>;

    explicit Future(std::shared_ptr<detail::FutureState<T, E>> state) : state_(std::move(state)) {}

    // An already finished future.
    static Future ready_with(Result result) {
        Promise<T, E> promise;
        promise.set(std::move(result));
        return promise.future();
    }

    bool ready() const {
        std::lock_guard lock(state_->mutex);
        return state_->result.has_value();
    }

    // Blocks the calling thread until the result is there. Never call it on a runtime worker
    // for work that needs a worker to finish; co_await instead.
    Result get() const {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return state_->result.has_value(); });
        return *state_->result;
    }

    // Waits at most `timeout`; true when the result is there.
    bool wait_for(std::chrono::nanoseconds timeout) const {
        std::unique_lock lock(state_->mutex);
        return state_->ready.wait_for(lock, timeout, [&] { return state_->result.has_value(); });
    }

    // Runs `continuation` with the result: at once on this thread when it is already there,
    // otherwise on the thread that sets it.
    void then(std::function<void(const Result&)> continuation) const {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->result) {
                state_->continuations.push_back(std::move(continuation));
                return;
            }
        }
        continuation(*state_->result);
    }

    bool await_ready() const { return ready(); }
    void await_suspend(std::coroutine_handle<> handle) const {
        then([handle](const Result&) { detail::resume_on_runtime(handle); });
    }
    Result await_resume() const { return get(); }

private:
    std::shared_ptr<detail::FutureState<T, E>> state_;
};

} // namespace pelnor
