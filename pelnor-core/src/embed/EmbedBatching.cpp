/*
 * Groups texts into decode-sized batches by token count, and scales a model's raw output to unit
 * length.
 */
#include "embed/EmbedBatching.h"

#include <cmath>

namespace pelnor {

std::vector<std::size_t> plan_batches(std::span<const std::size_t> tokenCounts,
                                      std::size_t contextTokens, std::size_t maxTexts) {
    std::vector<std::size_t> batches;
    std::size_t texts = 0;
    std::size_t tokens = 0;
    for (std::size_t count : tokenCounts) {
        // Counts 30, 40, 50 with a context of 100 give {2, 1}, since 70 + 50 passes 100. The texts
        // > 0 test prevents empty batches, so a text larger than the context gets a batch of its
        // own.
        if (texts > 0 && (texts >= maxTexts || tokens + count > contextTokens)) {
            batches.push_back(texts);
            texts = 0;
            tokens = 0;
        }
        ++texts;
        tokens += count;
    }
    if (texts > 0) {
        batches.push_back(texts);
    }
    return batches;
}

CoreResult<std::vector<float>> unit_vector(std::span<const float> vector) {
    double sum = 0;
    for (float x : vector) {
        sum += static_cast<double>(x) * static_cast<double>(x);
    }
    double norm = std::sqrt(sum);
    // An empty input also has sum 0, and a NaN or infinite element makes the norm non-finite.
    if (sum == 0 || !std::isfinite(norm)) {
        return std::unexpected(CoreError::internal("embedding: the model returned no vector"));
    }
    std::vector<float> unit;
    unit.reserve(vector.size());
    for (float x : vector) {
        unit.push_back(static_cast<float>(static_cast<double>(x) / norm));
    }
    return unit;
}

} // namespace pelnor
