#pragma once

#include "async/CoreAwait.h"
#include "async/ResumeOnce.h"
#include "runtime/Clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace corvela {

namespace detail {

template <class T>
QCoro::Task<> finishInto(QCoro::Task<T> operation,
                         std::shared_ptr<ResumeOnce<std::optional<T>>> once) {
    once->resume(std::optional<T>(co_await std::move(operation)));
}

inline QCoro::Task<> finishInto(QCoro::Task<> operation, std::shared_ptr<ResumeOnce<bool>> once) {
    co_await std::move(operation);
    once->resume(true);
}

template <class T>
QCoro::Task<> timeOutInto(std::shared_ptr<pelnor::Clock> clock, std::chrono::nanoseconds limit,
                          std::shared_ptr<ResumeOnce<T>> once) {
    co_await awaitEnd(clock->sleep(limit));
    once->resume(T{});
}

inline std::chrono::nanoseconds limitOf(double seconds) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds > 0 ? seconds : 0));
}

} // namespace detail

// The controller's bounded wait: runs `operation` against a timer of `seconds` on `clock` and
// gives whichever ends first. Both run on the main thread and neither stops the other: after a
// time-out the operation runs on and its late result is dropped; after an early finish the
// timer sleeps out its time and does nothing. Never fails.
//
// The result is the operation's value, wrapped: a present optional when it finished in time
// (even when the value is itself an empty optional), none when the time ran out.
template <class T>
[[nodiscard]] QCoro::Task<std::optional<T>> bounded(std::shared_ptr<pelnor::Clock> clock,
                                                    double seconds, QCoro::Task<T> operation) {
    pelnor::Promise<std::optional<T>> caller;
    auto once = std::make_shared<ResumeOnce<std::optional<T>>>(caller);
    detail::finishInto(std::move(operation), once);
    detail::timeOutInto(std::move(clock), detail::limitOf(seconds), once);
    auto result = co_await awaitCore(caller.future());
    co_return std::move(*result);
}

// The same for an operation without a result: true when it finished in time.
[[nodiscard]] inline QCoro::Task<bool> bounded(std::shared_ptr<pelnor::Clock> clock, double seconds,
                                               QCoro::Task<> operation) {
    pelnor::Promise<bool> caller;
    auto once = std::make_shared<ResumeOnce<bool>>(caller);
    detail::finishInto(std::move(operation), once);
    detail::timeOutInto(std::move(clock), detail::limitOf(seconds), once);
    auto result = co_await awaitCore(caller.future());
    co_return *result;
}

} // namespace corvela
