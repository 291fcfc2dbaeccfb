/*
 * Builds the exception text from a fixed prefix for the kind plus the caller's message, or from a
 * complete sentence for the two kinds that leave the message out.
 */
#include "diarization/SortformerError.h"

namespace pelnor::speech {

namespace {

std::string describe(SortformerError::Kind kind, const std::string& message) {
    using Kind = SortformerError::Kind;
    switch (kind) {
    case Kind::modelLoadFailed:
        return "Failed to load Sortformer model: " + message;
    case Kind::preprocessorFailed:
        return "Preprocessor failed: " + message;
    case Kind::inferenceFailed:
        return "Inference failed: " + message;
    case Kind::invalidState:
        return "Invalid state: " + message;
    case Kind::configurationError:
        return "Configuration error: " + message;
    case Kind::insufficientChunkLength:
        return "Insufficient chunk length: " + message;
    case Kind::insufficientPredsLength:
        return "Insufficient preds length: " + message;
    case Kind::notInitialized:
        return "Sortformer diarizer not initialized. Call initialize() first.";
    case Kind::invalidAudioData:
        return "Invalid audio data provided.";
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return message;
}

} // namespace

// The base is initialized before the members, so describe() reads the message before it is moved
// into message_, which keeps it without the prefix.
SortformerError::SortformerError(Kind kind, std::string message)
    : std::runtime_error(describe(kind, message)), kind_(kind), message_(std::move(message)) {}

} // namespace pelnor::speech
