#pragma once

#include <stdexcept>
#include <string>

namespace pelnor::speech {

// A sample source that could not be made: "Processing failed: " and the message.
class AudioSourceError : public std::runtime_error {
public:
    static AudioSourceError processingFailed(std::string message) {
        return AudioSourceError(std::move(message));
    }
    const std::string& message() const { return message_; }

private:
    explicit AudioSourceError(std::string message)
        : std::runtime_error("Processing failed: " + message), message_(std::move(message)) {}
    std::string message_;
};

} // namespace pelnor::speech
