#pragma once

#include "platform/sound/PcmBuffer.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace corvela {

// The audio a recognizer hands to a running analyzer: unbounded, so the capture thread never
// waits. yield() and finish() may be called from any thread; buffers yielded after finish()
// are dropped. The analyzer reads it from one thread of its own.
class AnalyzerInputStream {
public:
    void yield(std::shared_ptr<const PcmBuffer> buffer);
    void finish();

    // Blocks until a buffer is there, or gives none once the stream is finished and every
    // earlier buffer was read.
    [[nodiscard]] std::optional<std::shared_ptr<const PcmBuffer>> next();
    // The next buffer when one is there now; never blocks.
    [[nodiscard]] std::optional<std::shared_ptr<const PcmBuffer>> tryNext();

    [[nodiscard]] bool finished() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<const PcmBuffer>> queue_;
    bool finished_ = false;
};

} // namespace corvela
