#pragma once

#include <optional>
#include <span>
#include <vector>

namespace corvela {

// The similarity of two voice vectors: their dot product over the product of their norms,
// accumulated in one pass in 32-bit floats. There is none (nullopt) unless both vectors have
// the same non-zero length and both squared norms are above 0. Pure; any thread.
[[nodiscard]] std::optional<float> cosineSimilarity(std::span<const float> a,
                                                    std::span<const float> b);

// cosineSimilarity() where a number is needed for ranking: −1 when there is none, so that
// every threshold test fails.
[[nodiscard]] float similarityOrMinusOne(std::span<const float> a, std::span<const float> b);

// The vector scaled to unit length; unchanged when its squared norm is not above 0.
[[nodiscard]] std::vector<float> unitVector(std::vector<float> vector);

} // namespace corvela
