/*
 * Builds the what() text by putting a fixed prefix, chosen by the error's kind, before the
 * caller's message, while message() keeps the bare text.
 */
#include "diarization/Nemotron3Error.h"

namespace pelnor::speech {

namespace {

std::string prefix(Nemotron3Error::Kind kind) {
    switch (kind) {
    case Nemotron3Error::Kind::modelLoadFailed:
        return "Failed to load Nemotron 3 diarization model: ";
    case Nemotron3Error::Kind::inferenceFailed:
        return "Nemotron 3 diarization inference failed: ";
    case Nemotron3Error::Kind::invalidState:
        return "Invalid Nemotron 3 diarization state: ";
    }
    return {};
}

} // namespace

// The base is built first, while message is still intact; only afterwards is it moved into
// message_.
Nemotron3Error::Nemotron3Error(Kind kind, std::string message)
    : std::runtime_error(prefix(kind) + message), kind_(kind), message_(std::move(message)) {}

} // namespace pelnor::speech
