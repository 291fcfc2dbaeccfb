#pragma once

#include <string>

namespace pelnor {

// What LlmClient::translate gives for one caption line.
struct TranslationResult {
    // The cleaned translation; may be empty.
    std::string translation;
    // The caption in its own language with recognition errors fixed, or "" when the model
    // gave no usable correction.
    std::string corrected;

    bool operator==(const TranslationResult&) const = default;
};

} // namespace pelnor
