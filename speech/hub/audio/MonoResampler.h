#pragma once

#include "hub/audio/ResamplerQuality.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct SwrContext;

namespace pelnor::speech {

// Converts one channel of float samples from one rate to another, streaming: push blocks in,
// then flush the filter's tail once at the end. The one wrapper of libswresample for mono
// audio (the capture's converter, the diarizers and the file readers use it). Not safe for
// concurrent use.
class MonoResampler {
public:
    // Throws AudioConverterError::failedToCreateConverter when the rates cannot be handled.
    MonoResampler(double sourceRate, double targetRate, ResamplerQuality quality);
    ~MonoResampler();
    MonoResampler(const MonoResampler&) = delete;
    MonoResampler& operator=(const MonoResampler&) = delete;

    // Appends the converted samples of `count` input samples to `out`, at most `limit` of
    // them; what is beyond the limit stays in the filter and comes with the next block. Throws
    // AudioConverterError::conversionFailed.
    void push(const float* samples, std::size_t count, std::vector<float>& out,
              std::size_t limit = SIZE_MAX);
    // Appends what the filter still holds.
    void flush(std::vector<float>& out);

private:
    void convert(const float* samples, std::size_t count, std::vector<float>& out,
                 std::size_t limit);

    SwrContext* context_ = nullptr;
};

} // namespace pelnor::speech
