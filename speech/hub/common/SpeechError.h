#pragma once

#include <exception>
#include <string>

namespace pelnor::speech {

// The error of the speech package's awaitable operations: whatever the operation threw
// (DownloadError, ModelRegistry::Error, UrlError, CancellationError, a file-system error…),
// kept whole so that callers can test its kind.
class SpeechError {
public:
    explicit SpeechError(std::exception_ptr error) : error_(std::move(error)) {}

    // The exception being handled now.
    static SpeechError current() { return SpeechError(std::current_exception()); }

    const std::exception_ptr& exception() const { return error_; }
    std::string description() const;
    [[noreturn]] void rethrow() const { std::rethrow_exception(error_); }

    // The error as an `E`, or null when it is something else. Valid while this lives.
    template <class E> const E* as() const {
        try {
            std::rethrow_exception(error_);
        } catch (const E& e) {
            return &e;
        } catch (...) {
            return nullptr;
        }
    }

private:
    std::exception_ptr error_;
};

// The description of any error: its what(), or "Unknown error".
std::string localizedDescription(const std::exception_ptr& error);

} // namespace pelnor::speech
