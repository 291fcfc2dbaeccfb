/*
 * Passes results to a single reader through futures: a result goes to the promise of a waiting
 * next() if there is one, otherwise into a queue.
 */
#include "platform/speechanalyzer/TranscriptionResultStream.h"

namespace corvela {

using ResultFuture = pelnor::Future<std::optional<TranscriptionResult>, QString>;

void TranscriptionResultStream::yield(TranscriptionResult result) {
    std::optional<pelnor::Promise<std::optional<TranscriptionResult>, QString>> waiting;
    {
        std::lock_guard lock(mutex_);
        if (end_) {
            return;
        }
        // A promise waits only while the queue is empty, so handing the result over directly keeps
        // the order.
        if (!waiting_) {
            queue_.push_back(std::move(result));
            return;
        }
        waiting.swap(waiting_);
    }
    // Set outside the lock, so that code run by the completion can call next() again without
    // deadlocking on the mutex.
    waiting->set(std::optional<TranscriptionResult>(std::move(result)));
}

void TranscriptionResultStream::finish() {
    end(std::optional<TranscriptionResult>());
}

void TranscriptionResultStream::fail(QString description) {
    end(std::unexpected(std::move(description)));
}

void TranscriptionResultStream::end(Next last) {
    std::optional<pelnor::Promise<std::optional<TranscriptionResult>, QString>> waiting;
    {
        std::lock_guard lock(mutex_);
        if (end_) {
            return;
        }
        // The first ending wins, so finish() after fail() keeps the failure. A copy stays here
        // because later calls of next() get it too.
        end_ = last;
        waiting.swap(waiting_);
    }
    if (waiting) {
        waiting->set(std::move(last));
    }
}

ResultFuture TranscriptionResultStream::next() {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
        auto result = std::move(queue_.front());
        queue_.pop_front();
        return ResultFuture::ready_with(std::optional<TranscriptionResult>(std::move(result)));
    }
    if (end_) {
        return ResultFuture::ready_with(*end_);
    }
    waiting_.emplace();
    return waiting_->future();
}

bool TranscriptionResultStream::ended() const {
    std::lock_guard lock(mutex_);
    return end_.has_value();
}

} // namespace corvela
