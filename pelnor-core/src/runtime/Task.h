#pragma once

#include "runtime/Future.h"

#include <coroutine>
#include <exception>
#include <format>
#include <string>

namespace pelnor {

namespace detail {

// The runtime's text for a task that failed, as "task failed: {error}".
std::string task_failure_text(std::exception_ptr failure);

template <class T> struct TaskPromiseBase {
    Promise<T> promise;

    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() {
        promise.set(
            std::unexpected(CoreError::internal(task_failure_text(std::current_exception()))));
    }
};

template <class T> struct TaskPromise : TaskPromiseBase<T> {
    void return_value(CoreResult<T> result) { this->promise.set(std::move(result)); }
};

template <> struct TaskPromise<void> : TaskPromiseBase<void> {
    void return_void() { this->promise.set({}); }
};

} // namespace detail

// A coroutine that runs on the shared runtime: the body of an awaitable core operation.
// It starts only when spawn() hands it to the runtime; an exception escaping the body
// becomes Internal "task failed: {error}". A body that returns a value may also return
// std::unexpected(CoreError) to fail.
//
//   Task<std::string> body() { auto r = co_await other(); ...; co_return text; }
//   Future<std::string> f = spawn(body());
template <class T> class Task {
public:
    struct promise_type : detail::TaskPromise<T> {
        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
    };

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task() {
        if (handle_) {
            handle_.destroy();
        }
    }

    // Starts the body on a runtime worker. The coroutine frame then owns itself and ends
    // with the body, whether or not anyone still holds the future.
    Future<T> start() && {
        auto handle = std::exchange(handle_, {});
        Future<T> future = handle.promise().promise.future();
        detail::resume_on_runtime(handle);
        return future;
    }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    std::coroutine_handle<promise_type> handle_;
};

} // namespace pelnor
