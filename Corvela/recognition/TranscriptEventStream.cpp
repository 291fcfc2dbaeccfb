/*
 * Hands events from producer to consumer through a queue, or straight into a waiting promise when
 * the consumer came first. The mutex guards queue, promise and finished flag; promises are set
 * after it is released, so code resumed by them can call next() again.
 */
#include "recognition/TranscriptEventStream.h"

namespace corvela {

void TranscriptEventStream::yield(TranscriptEvent event) {
    std::optional<pelnor::Promise<std::optional<TranscriptEvent>>> waiting;
    {
        std::lock_guard lock(mutex_);
        // Events yielded after finish() are dropped.
        if (finished_) {
            return;
        }
        if (!waiting_) {
            queue_.push_back(std::move(event));
            return;
        }
        waiting.swap(waiting_);
    }
    waiting->set(std::optional<TranscriptEvent>(std::move(event)));
}

void TranscriptEventStream::finish() {
    std::optional<pelnor::Promise<std::optional<TranscriptEvent>>> waiting;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        waiting.swap(waiting_);
    }
    if (waiting) {
        waiting->set(std::optional<TranscriptEvent>());
    }
}

pelnor::Future<std::optional<TranscriptEvent>> TranscriptEventStream::next() {
    std::lock_guard lock(mutex_);
    // The queue is read before the finished flag, so events queued before finish() are still
    // delivered.
    if (!queue_.empty()) {
        auto event = std::move(queue_.front());
        queue_.pop_front();
        return pelnor::Future<std::optional<TranscriptEvent>>::ready_with(std::move(event));
    }
    if (finished_) {
        return pelnor::Future<std::optional<TranscriptEvent>>::ready_with(std::nullopt);
    }
    // There is room for one waiter: a second next() before the first is answered would replace its
    // promise.
    waiting_.emplace();
    return waiting_->future();
}

bool TranscriptEventStream::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

} // namespace corvela
