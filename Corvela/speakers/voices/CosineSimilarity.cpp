/*
 * Compares and scales voice vectors with plain loops over their floats, reporting a missing
 * similarity as an empty optional or as −1.
 */
#include "speakers/voices/CosineSimilarity.h"

#include <cmath>

namespace corvela {

std::optional<float> cosineSimilarity(std::span<const float> a, std::span<const float> b) {
    if (a.empty() || a.size() != b.size()) {
        return std::nullopt;
    }
    float dot = 0;
    float normA = 0;
    float normB = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        normA += a[i] * a[i];
        normB += b[i] * b[i];
    }
    // Written as !(x > 0) so that a NaN norm is refused along with zero; x <= 0 would let NaN
    // through.
    if (!(normA > 0) || !(normB > 0)) {
        return std::nullopt;
    }
    return dot / (std::sqrt(normA) * std::sqrt(normB));
}

float similarityOrMinusOne(std::span<const float> a, std::span<const float> b) {
    return cosineSimilarity(a, b).value_or(-1.0f);
}

std::vector<float> unitVector(std::vector<float> vector) {
    float squares = 0;
    for (float value : vector) {
        squares += value * value;
    }
    if (!(squares > 0)) {
        return vector;
    }
    // For {3, 4} squares is 25 and the scale 0.2, which gives {0.6, 0.8}.
    const float scale = 1.0f / std::sqrt(squares);
    for (float& value : vector) {
        value *= scale;
    }
    return vector;
}

} // namespace corvela
