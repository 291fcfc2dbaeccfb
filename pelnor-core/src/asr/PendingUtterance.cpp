/*
 * Converts utterances between float and 16-bit samples, with one scale for both directions.
 */
#include "asr/PendingUtterance.h"

#include <algorithm>
#include <cmath>

namespace pelnor {

namespace {
constexpr float kScale = 32767.0f;
}

PendingUtterance PendingUtterance::from_float(const std::vector<float>& samples,
                                              std::uint64_t end) {
    PendingUtterance utterance{.end = end};
    utterance.samples.reserve(samples.size());
    for (float x : samples) {
        // std::clamp would let NaN through, and converting NaN to an integer is undefined.
        float clamped = std::isnan(x) ? 0.0f : std::clamp(x, -1.0f, 1.0f);
        // 0.5 becomes 16383.5 and is stored as 16383; -1 gives -32767, so -32768 never occurs.
        utterance.samples.push_back(static_cast<std::int16_t>(std::trunc(clamped * kScale)));
    }
    return utterance;
}

std::vector<float> PendingUtterance::to_float() const {
    std::vector<float> out;
    out.reserve(samples.size());
    for (auto s : samples) {
        out.push_back(static_cast<float>(s) / kScale);
    }
    return out;
}

} // namespace pelnor
