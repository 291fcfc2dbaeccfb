#pragma once

#include "runtime/CancellationToken.h"
#include "runtime/Clock.h"

#include <chrono>
#include <memory>

namespace pelnor::speech {

// The speech package's long operations (downloads, retries, loads, diarizer runs) take the
// program's cancellation token from the thread they run on: each thread has a current token,
// set by CancellationScope while a task runs, so that operations deep inside the task stop
// when its caller cancels, without a token in every signature between them.

// The calling thread's current token; one that is never cancelled when no scope set one.
std::shared_ptr<CancellationToken> currentCancellation();

// Makes `token` the calling thread's current token while the scope lives.
class CancellationScope {
public:
    explicit CancellationScope(std::shared_ptr<CancellationToken> token);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

private:
    std::shared_ptr<CancellationToken> previous_;
};

// Throws CancellationError when `token` is cancelled.
void checkCancellation(const CancellationToken& token);

// Waits `delay` on `clock`; throws CancellationError when the thread's current token is
// cancelled first (or was already).
void cancellableSleep(Clock& clock, std::chrono::nanoseconds delay);

} // namespace pelnor::speech
