#include "diarization/DiarizerActivityType.h"

#include <cmath>

namespace pelnor::speech {

float evaluationFunction(DiarizerActivityType type, float value) {
    if (type == DiarizerActivityType::sigmoids) {
        return value;
    }
    constexpr float low = 1e-6F;
    constexpr float high = 0.999999F;
    // A NaN value compares false both ways and would pass through; treat it as the floor.
    float x = low;
    if (value > high) {
        x = high;
    } else if (value > low) {
        x = value;
    }
    return std::log(x / (1.0F - x));
}

} // namespace pelnor::speech
