#pragma once

#include "hub/common/SpeechError.h"
#include "runtime/Future.h"

#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace pelnor::speech {

// An asynchronous stream of progress fractions with unbounded buffering. The producer yields
// values and ends the stream once, normally or with an error; the consumer asks for the next
// value. Safe from any thread.
class ProgressStream {
public:
    // The next value; none once the stream has ended normally; the error once it failed.
    Future<std::optional<double>, SpeechError> next();

    void yield(double value);
    void finish(std::exception_ptr error = nullptr);

private:
    using Waiter = Promise<std::optional<double>, SpeechError>;

    std::mutex mutex_;
    std::deque<double> buffered_;
    std::deque<Waiter> waiters_;
    bool finished_ = false;
    std::exception_ptr error_;
};

} // namespace pelnor::speech
