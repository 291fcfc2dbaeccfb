#pragma once

#include "hub/audio/MonoResampler.h"
#include "platform/sound/PcmBuffer.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace corvela {

// Converts buffers of one format to mono float at another rate: the channels are averaged,
// then resampled. The resampling state carries from one buffer to the next, so a stream
// converted buffer by buffer comes out whole. Not thread-safe: one stream, one thread at a
// time.
class AudioConverter {
public:
    // None when the formats cannot be converted (a rate not above 0, no channel).
    [[nodiscard]] static std::unique_ptr<AudioConverter>
    make(double inputRate, std::uint32_t inputChannels, double outputRate = 16'000);

    // The converted samples of `buffer`, at most `capacity`; empty when the conversion
    // fails or `buffer` is not in the input format.
    [[nodiscard]] std::vector<float> convert(const PcmBuffer& buffer, std::size_t capacity);

    // Same, for mono samples at the input rate.
    [[nodiscard]] std::vector<float> convertMono(const float* samples, std::size_t count,
                                                 std::size_t capacity);

    double inputRate() const { return inputRate_; }
    std::uint32_t inputChannels() const { return inputChannels_; }
    double outputRate() const { return outputRate_; }

private:
    AudioConverter(std::unique_ptr<pelnor::speech::MonoResampler> resampler, double inputRate,
                   std::uint32_t inputChannels, double outputRate);

    std::unique_ptr<pelnor::speech::MonoResampler> resampler_;
    double inputRate_;
    std::uint32_t inputChannels_;
    double outputRate_;
    std::vector<float> mono_;
};

} // namespace corvela
