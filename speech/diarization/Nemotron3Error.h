#pragma once

#include <stdexcept>
#include <string>

namespace pelnor::speech {

// The error of the Nemotron 3 diarizer; what() is the case's prefix and the message.
class Nemotron3Error : public std::runtime_error {
public:
    enum class Kind { modelLoadFailed, inferenceFailed, invalidState };

    Nemotron3Error(Kind kind, std::string message);

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    Kind kind_;
    std::string message_;
};

} // namespace pelnor::speech
