#pragma once

namespace pelnor::speech {

// How a frame value enters a segment's activity. The thresholds always compare raw values.
enum class DiarizerActivityType { sigmoids, logits };

// sigmoids: the value itself; logits: ln(x / (1 − x)) with x clamped to [1e-6, 0.999999].
float evaluationFunction(DiarizerActivityType type, float value);

} // namespace pelnor::speech
