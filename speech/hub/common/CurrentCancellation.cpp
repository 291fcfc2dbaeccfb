/*
 * Gives each thread a current cancellation token and builds a sleep on it that a cancellation can
 * cut short. CancellationScope swaps the token in and restores the previous one when it ends, so
 * scopes must nest on one thread. This thread-local slot is separate from the one behind
 * Cancellation::Scope: setting one does not change the other.
 */
#include "hub/common/CurrentCancellation.h"

#include "hub/common/CancellationError.h"

#include <condition_variable>
#include <mutex>
#include <utility>

namespace pelnor::speech {

namespace {

thread_local std::shared_ptr<CancellationToken> currentOfThread;

} // namespace

std::shared_ptr<CancellationToken> currentCancellation() {
    if (currentOfThread) {
        return currentOfThread;
    }
    // One token shared by every thread without a scope; it also serves a scope that was given
    // null.
    static const auto never = std::make_shared<CancellationToken>();
    return never;
}

CancellationScope::CancellationScope(std::shared_ptr<CancellationToken> token)
    : previous_(std::exchange(currentOfThread, std::move(token))) {}

CancellationScope::~CancellationScope() {
    currentOfThread = std::move(previous_);
}

void checkCancellation(const CancellationToken& token) {
    if (token.isCancelled()) {
        throw CancellationError();
    }
}

void cancellableSleep(Clock& clock, std::chrono::nanoseconds delay) {
    struct Wait {
        std::mutex mutex;
        std::condition_variable wake;
        bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    auto finish = [wait] {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->wake.notify_all();
    };
    auto token = currentCancellation();
    // Registered before the wait begins. A finish() that runs early is not lost, since the wait
    // tests `done` before blocking.
    CancellationToken::Registration registration(token, finish);
    clock.sleep(delay).then([finish](const auto&) { finish(); });
    {
        std::unique_lock lock(wait->mutex);
        wait->wake.wait(lock, [&] { return wait->done; });
    }
    checkCancellation(*token);
}

} // namespace pelnor::speech
