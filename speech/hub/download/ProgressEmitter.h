#pragma once

#include "hub/common/SpeechError.h"
#include "runtime/AsyncQueue.h"

#include <exception>
#include <memory>
#include <mutex>

namespace pelnor::speech {

// Progress fractions, awaited one by one; a failed stream ends with the download's error.
using ProgressStream = AsyncQueue<double, SpeechError>;

// Offers progress as a stream of fractions instead of a callback: makeStream() opens one
// (yielding 0.0), finish() ends it with 1.0, fail() ends it with an error. Its operations run
// one at a time; it cycles from idle to active and back.
class ProgressEmitter {
public:
    // The open stream, or a new one.
    std::shared_ptr<ProgressStream> makeStream();
    // Yields 1.0 and ends the stream; nothing when no stream is active.
    void finish();
    // Ends the stream with `error`, whether or not one is active.
    void fail(std::exception_ptr error);

    bool isActive() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ProgressStream> stream_;
    bool isActive_ = false;
};

} // namespace pelnor::speech
