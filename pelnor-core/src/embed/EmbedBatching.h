#pragma once

#include "runtime/CoreError.h"

#include <cstddef>
#include <span>
#include <vector>

namespace pelnor {

// How many texts share one decode: texts are taken in order, and a batch closes before a
// text when it already holds `maxTexts` texts or the text's tokens would take it past
// `contextTokens`. Returns the size of each batch.
std::vector<std::size_t> plan_batches(std::span<const std::size_t> tokenCounts,
                                      std::size_t contextTokens, std::size_t maxTexts);

// Cuts tokens longer than the context to its first contextTokens − 1 tokens and the last
// token, which keeps a trailing end marker.
template <class Token> void fit_to_context(std::vector<Token>& tokens, std::size_t contextTokens) {
    if (contextTokens == 0 || tokens.size() <= contextTokens) {
        return;
    }
    Token last = tokens.back();
    tokens.resize(contextTokens - 1);
    tokens.push_back(last);
}

// The vector scaled to unit length (the norm summed in 64-bit floating point). Fails with
// Internal "embedding: the model returned no vector" for a zero or non-finite length.
[[nodiscard]] CoreResult<std::vector<float>> unit_vector(std::span<const float> vector);

} // namespace pelnor
