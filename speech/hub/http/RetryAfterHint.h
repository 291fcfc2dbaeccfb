#pragma once

#include <exception>
#include <stdexcept>

namespace pelnor::speech {

// A failure together with the wait, in seconds, that the server asked for before a retry. The
// fetches throw it around DownloadError::rateLimited; the retry rule unwraps it.
class RetryAfterHint : public std::runtime_error {
public:
    RetryAfterHint(std::exception_ptr underlying, double retryAfter);
    const std::exception_ptr& underlying() const { return underlying_; }
    double retryAfter() const { return retryAfter_; }

private:
    std::exception_ptr underlying_;
    double retryAfter_;
};

} // namespace pelnor::speech
