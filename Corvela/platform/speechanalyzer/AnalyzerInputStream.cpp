/*
 * A mutex-guarded queue that carries audio buffers in order from the threads that yield them to
 * the one that reads, with a condition variable to wake a blocked reader.
 */
#include "platform/speechanalyzer/AnalyzerInputStream.h"

namespace corvela {

void AnalyzerInputStream::yield(std::shared_ptr<const PcmBuffer> buffer) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        queue_.push_back(std::move(buffer));
    }
    changed_.notify_all();
}

void AnalyzerInputStream::finish() {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

std::optional<std::shared_ptr<const PcmBuffer>> AnalyzerInputStream::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return finished_ || !queue_.empty(); });
    // Waking with an empty queue means the stream is finished; buffers queued before finish() are
    // handed out first.
    if (queue_.empty()) {
        return std::nullopt;
    }
    auto buffer = std::move(queue_.front());
    queue_.pop_front();
    return buffer;
}

std::optional<std::shared_ptr<const PcmBuffer>> AnalyzerInputStream::tryNext() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return std::nullopt;
    }
    auto buffer = std::move(queue_.front());
    queue_.pop_front();
    return buffer;
}

// Can be true while unread buffers remain in the queue.
bool AnalyzerInputStream::finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

} // namespace corvela
