/*
 * Hands out one shared progress stream per active period; the mutex keeps stream_ and isActive_
 * changing together.
 */
#include "hub/download/ProgressEmitter.h"

namespace pelnor::speech {

std::shared_ptr<ProgressStream> ProgressEmitter::makeStream() {
    std::lock_guard lock(mutex_);
    if (stream_) {
        return stream_;
    }
    stream_ = std::make_shared<ProgressStream>();
    isActive_ = true;
    // Yielded under the lock, so 0.0 precedes the 1.0 of finish().
    stream_->yield(0.0);
    return stream_;
}

void ProgressEmitter::finish() {
    std::lock_guard lock(mutex_);
    if (!isActive_) {
        return;
    }
    if (stream_) {
        stream_->yield(1.0);
        stream_->finish();
    }
    // Dropping the stream lets makeStream() open a new one; earlier holders keep theirs.
    stream_.reset();
    isActive_ = false;
}

void ProgressEmitter::fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    if (stream_) {
        stream_->fail(SpeechError(std::move(error)));
    }
    stream_.reset();
    isActive_ = false;
}

bool ProgressEmitter::isActive() const {
    std::lock_guard lock(mutex_);
    return isActive_;
}

} // namespace pelnor::speech
