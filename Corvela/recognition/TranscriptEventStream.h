#pragma once

#include "recognition/TranscriptEvent.h"
#include "runtime/Future.h"

#include <deque>
#include <mutex>
#include <optional>

namespace corvela {

// A recognizer's event stream: unbounded, so the producer never waits, with one consumer.
// yield() and finish() may be called from any thread; events yielded after finish() are
// dropped. The consumer awaits next() (from a Qt coroutine through awaitCore); it gives the
// next event, or none once the stream is finished and every earlier event was read.
class TranscriptEventStream {
public:
    void yield(TranscriptEvent event);
    void finish();

    // At most one next() may be pending at a time.
    [[nodiscard]] pelnor::Future<std::optional<TranscriptEvent>> next();

    [[nodiscard]] bool finished() const;

private:
    mutable std::mutex mutex_;
    std::deque<TranscriptEvent> queue_;
    bool finished_ = false;
    std::optional<pelnor::Promise<std::optional<TranscriptEvent>>> waiting_;
};

} // namespace corvela
