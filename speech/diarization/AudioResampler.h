#pragma once

#include <span>
#include <vector>

namespace pelnor::speech {

// Converts mono float samples between rates with FFmpeg's resampler. Stateless between
// calls; any thread. Throws std::runtime_error for a rate that is not positive or a failure
// of the resampler.
class AudioResampler {
public:
    [[nodiscard]] static std::vector<float> resample(std::span<const float> samples,
                                                     double fromRate, int toRate);
};

} // namespace pelnor::speech
