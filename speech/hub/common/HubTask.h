#pragma once

#include "hub/common/CurrentCancellation.h"
#include "hub/common/SpeechError.h"
#include "runtime/Future.h"
#include "runtime/Runtime.h"

#include <memory>
#include <type_traits>

namespace pelnor::speech {

// Runs blocking hub work on the runtime's blocking pool with `cancellation` as the current
// cancellation of its thread (a fresh one when null), and hands back its value or what it
// threw.
template <class F>
auto runBlocking(std::shared_ptr<CancellationToken> cancellation, F work)
    -> Future<std::invoke_result_t<F&>, SpeechError> {
    using T = std::invoke_result_t<F&>;
    Promise<T, SpeechError> promise;
    if (!cancellation) {
        cancellation = std::make_shared<CancellationToken>();
    }
    runtime().post_blocking([promise, cancellation, work = std::move(work)]() mutable {
        CancellationScope scope(cancellation);
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                promise.set({});
            } else {
                promise.set(work());
            }
        } catch (...) {
            promise.set(std::unexpected(SpeechError::current()));
        }
    });
    return promise.future();
}

} // namespace pelnor::speech
