#pragma once

#include <stdexcept>
#include <string>

namespace pelnor::speech {

// The error of the Sortformer diarizer, its models and its state updater. what() is the
// description, such as "Inference failed: " and the message.
class SortformerError : public std::runtime_error {
public:
    enum class Kind {
        modelLoadFailed,
        preprocessorFailed,
        inferenceFailed,
        invalidState,
        configurationError,
        insufficientChunkLength,
        insufficientPredsLength,
        notInitialized,
        invalidAudioData
    };

    SortformerError(Kind kind, std::string message = {});

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    Kind kind_;
    std::string message_;
};

} // namespace pelnor::speech
