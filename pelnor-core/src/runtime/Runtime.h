#pragma once

#include "runtime/Future.h"
#include "runtime/Task.h"

#include <asio/io_context.hpp>

#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace pelnor {

class BlockingPool;

// The one async runtime of the process: exactly 2 worker threads named "pelnor-core" that
// run the core's tasks and timers, and a pool for blocking work (model inference, blocking
// HTTP) whose threads start on demand and carry the same name. Built by the first runtime()
// call, never shut down. Every member may be called from any thread.
class Runtime {
public:
    static constexpr std::size_t kWorkerCount = 2;

    Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // The I/O and timer driver the workers run; asio timers and sockets bind to it.
    asio::io_context& io() { return io_; }

    // Queues `job` on a worker. A job must not block its worker for long.
    void post(std::function<void()> job);

    // Queues `job` on the blocking pool, starting a thread when none is idle.
    void post_blocking(std::function<void()> job);

    // Whether blocking jobs are queued or running (a snapshot).
    [[nodiscard]] bool blocking_busy() const;

private:
    ~Runtime() = default;
    asio::io_context io_;
    std::shared_ptr<BlockingPool> blocking_;
};

// The shared runtime; the first call builds it, every call returns the same one.
Runtime& runtime();

namespace detail {

template <class R> struct TaskValue {
    using type = R;
};
template <class T> struct TaskValue<CoreResult<T>> {
    using type = T;
};

// Runs `fn`, turning its return value or its exception into the promise's result.
template <class T, class F> void settle(const Promise<T>& promise, F& fn) {
    try {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            fn();
            promise.set({});
        } else {
            promise.set(fn());
        }
    } catch (...) {
        promise.set(
            std::unexpected(CoreError::internal(task_failure_text(std::current_exception()))));
    }
}

} // namespace detail

// Runs a callable as a task on the runtime's workers. It may return nothing, a value, or a
// CoreResult; an exception becomes Internal "task failed: {error}". The task runs to its end
// even when the returned future is dropped.
template <class F>
    requires std::invocable<F&>
auto spawn(F fn) -> Future<typename detail::TaskValue<std::invoke_result_t<F&>>::type> {
    using T = typename detail::TaskValue<std::invoke_result_t<F&>>::type;
    Promise<T> promise;
    runtime().post([promise, fn = std::move(fn)]() mutable { detail::settle(promise, fn); });
    return promise.future();
}

// Starts a coroutine body on the runtime.
template <class T> Future<T> spawn(Task<T> task) {
    return std::move(task).start();
}

// Runs blocking work on the runtime's blocking pool, with the same results as spawn().
template <class F>
    requires std::invocable<F&>
auto spawn_blocking(F fn) -> Future<typename detail::TaskValue<std::invoke_result_t<F&>>::type> {
    using T = typename detail::TaskValue<std::invoke_result_t<F&>>::type;
    Promise<T> promise;
    runtime().post_blocking(
        [promise, fn = std::move(fn)]() mutable { detail::settle(promise, fn); });
    return promise.future();
}

} // namespace pelnor
