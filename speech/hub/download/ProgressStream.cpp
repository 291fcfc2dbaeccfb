/*
 * Hands values from producer to consumer under one mutex. A value goes to the oldest waiting
 * promise, or into the buffer when nobody waits, so buffer and waiter queue are never both filled.
 * Promises are completed with the mutex released.
 */
#include "hub/download/ProgressStream.h"

#include <vector>

namespace pelnor::speech {

Future<std::optional<double>, SpeechError> ProgressStream::next() {
    Waiter waiter;
    std::unique_lock lock(mutex_);
    // The buffer is tested before the end flag, so values yielded before finish() still arrive,
    // and then each later call gets the end or the error.
    if (!buffered_.empty()) {
        double value = buffered_.front();
        buffered_.pop_front();
        lock.unlock();
        waiter.set(std::optional<double>(value));
    } else if (finished_) {
        auto error = error_;
        lock.unlock();
        if (error) {
            waiter.set(std::unexpected(SpeechError(error)));
        } else {
            waiter.set(std::optional<double>());
        }
    } else {
        waiters_.push_back(waiter);
    }
    return waiter.future();
}

void ProgressStream::yield(double value) {
    std::unique_lock lock(mutex_);
    // A value that comes after the end is dropped.
    if (finished_) {
        return;
    }
    if (waiters_.empty()) {
        buffered_.push_back(value);
        return;
    }
    Waiter waiter = waiters_.front();
    waiters_.pop_front();
    lock.unlock();
    waiter.set(std::optional<double>(value));
}

void ProgressStream::finish(std::exception_ptr error) {
    std::vector<Waiter> waiting;
    {
        std::lock_guard lock(mutex_);
        // The first call decides how the stream ends; a later error is ignored.
        if (finished_) {
            return;
        }
        finished_ = true;
        error_ = error;
        waiting.assign(waiters_.begin(), waiters_.end());
        waiters_.clear();
    }
    for (auto& waiter : waiting) {
        if (error) {
            waiter.set(std::unexpected(SpeechError(error)));
        } else {
            waiter.set(std::optional<double>());
        }
    }
}

} // namespace pelnor::speech
