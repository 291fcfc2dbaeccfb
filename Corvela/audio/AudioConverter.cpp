/*
 * Mixes interleaved PCM buffers down to mono and passes them through a resampler that the
 * converter keeps for its whole life. convert() checks the format, averages the channels into a
 * reused scratch buffer and hands over to convertMono(), where both paths meet the resampler.
 * Failures surface as a null pointer from make() and as an empty vector from the conversions.
 */
#include "audio/AudioConverter.h"

#include <cstdint>
#include <exception>

namespace corvela {

std::unique_ptr<AudioConverter> AudioConverter::make(double inputRate, std::uint32_t inputChannels,
                                                     double outputRate) {
    // Negating the comparison also refuses NaN, which a plain inputRate <= 0 would let through.
    if (!(inputRate > 0) || !(outputRate > 0) || inputChannels == 0 || inputRate > 1e6 ||
        outputRate > 1e6) {
        return nullptr;
    }
    try {
        auto resampler = std::make_unique<pelnor::speech::MonoResampler>(
            inputRate, outputRate, pelnor::speech::ResamplerQuality::balanced);
        // The constructor is private, so std::make_unique cannot call it.
        return std::unique_ptr<AudioConverter>(
            new AudioConverter(std::move(resampler), inputRate, inputChannels, outputRate));
    } catch (const std::exception&) {
        return nullptr;
    }
}

AudioConverter::AudioConverter(std::unique_ptr<pelnor::speech::MonoResampler> resampler,
                               double inputRate, std::uint32_t inputChannels, double outputRate)
    : resampler_(std::move(resampler)), inputRate_(inputRate), inputChannels_(inputChannels),
      outputRate_(outputRate) {}

std::vector<float> AudioConverter::convert(const PcmBuffer& buffer, std::size_t capacity) {
    if (buffer.channels != inputChannels_ || buffer.sampleRate != inputRate_) {
        return {};
    }
    const std::size_t frames = buffer.frames();
    if (inputChannels_ == 1) {
        return convertMono(buffer.samples.data(), frames, capacity);
    }
    mono_.resize(frames);
    // Dividing by the channel count keeps the mix in the input's range: stereo 0.5 and 0.25 give
    // 0.375.
    const float scale = 1.0f / static_cast<float>(inputChannels_);
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = buffer.samples.data() + i * inputChannels_;
        float sum = 0;
        for (std::uint32_t c = 0; c < inputChannels_; ++c) {
            sum += frame[c];
        }
        mono_[i] = sum * scale;
    }
    return convertMono(mono_.data(), frames, capacity);
}

std::vector<float> AudioConverter::convertMono(const float* samples, std::size_t count,
                                               std::size_t capacity) {
    // Refused before push(), so the resampler's state stays as it was.
    if (count > static_cast<std::size_t>(INT32_MAX) ||
        capacity > static_cast<std::size_t>(INT32_MAX)) {
        return {};
    }
    std::vector<float> out;
    try {
        resampler_->push(samples, count, out, capacity);
    } catch (const std::exception&) {
        return {};
    }
    return out;
}

} // namespace corvela
