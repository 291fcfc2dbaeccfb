/*
 * Turns one block of mono float samples into another rate in a single pass. It checks the rates,
 * builds a libswresample context for this call alone, converts the whole block, then flushes the
 * filter and trims the buffer to what was written. No filter state survives, so pieces of a stream
 * resampled separately do not join seamlessly.
 */
#include "diarization/AudioResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace pelnor::speech {

std::vector<float> AudioResampler::resample(std::span<const float> samples, double fromRate,
                                            int toRate) {
    // The context takes whole rates, so 44099.6 becomes 44100 and 0.4 becomes 0, which is
    // rejected. Writing the test as !(fromRate > 0) also catches NaN.
    const auto inRate = static_cast<int>(std::lround(fromRate));
    if (!(fromRate > 0) || inRate <= 0 || toRate <= 0) {
        throw std::runtime_error("Cannot resample from " + std::to_string(fromRate) + " Hz to " +
                                 std::to_string(toRate) + " Hz");
    }
    if (samples.empty()) {
        return {};
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, toRate, &mono, AV_SAMPLE_FMT_FLT,
                            inRate, 0, nullptr) < 0 ||
        raw == nullptr) {
        throw std::runtime_error("The resampler could not be set up");
    }
    // Owns the context from here on, so the throws below still free it.
    std::unique_ptr<SwrContext, void (*)(SwrContext*)> context(raw,
                                                               [](SwrContext* c) { swr_free(&c); });
    if (swr_init(context.get()) < 0) {
        throw std::runtime_error("The resampler could not be set up");
    }
    const auto inCount = static_cast<int>(samples.size());
    // An upper bound on the output plus headroom, because the flush below must fit in the same
    // buffer.
    const int capacity = swr_get_out_samples(context.get(), inCount) + 64;
    std::vector<float> out(static_cast<std::size_t>(capacity));
    auto* outData = reinterpret_cast<std::uint8_t*>(out.data());
    const auto* inData = reinterpret_cast<const std::uint8_t*>(samples.data());
    int written = swr_convert(context.get(), &outData, capacity, &inData, inCount);
    if (written < 0) {
        throw std::runtime_error("The resampler failed");
    }
    // Drain what the filter still holds.
    auto* tail = reinterpret_cast<std::uint8_t*>(out.data() + written);
    // Null input asks for the delayed samples, written after the first batch into the remaining
    // room.
    const int drained = swr_convert(context.get(), &tail, capacity - written, nullptr, 0);
    if (drained > 0) {
        written += drained;
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

} // namespace pelnor::speech
