#include "audio/AudioConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>

namespace corvela {

std::unique_ptr<AudioConverter> AudioConverter::make(double inputRate, std::uint32_t inputChannels,
                                                     double outputRate) {
    if (!(inputRate > 0) || !(outputRate > 0) || inputChannels == 0 || inputRate > 1e6 ||
        outputRate > 1e6) {
        return nullptr;
    }
    SwrContext* context = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(std::lround(outputRate)), &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(std::lround(inputRate)), 0, nullptr) < 0 ||
        swr_init(context) < 0) {
        swr_free(&context);
        return nullptr;
    }
    return std::unique_ptr<AudioConverter>(
        new AudioConverter(context, inputRate, inputChannels, outputRate));
}

AudioConverter::AudioConverter(SwrContext* context, double inputRate, std::uint32_t inputChannels,
                               double outputRate)
    : context_(context), inputRate_(inputRate), inputChannels_(inputChannels),
      outputRate_(outputRate) {}

AudioConverter::~AudioConverter() {
    swr_free(&context_);
}

std::vector<float> AudioConverter::convert(const PcmBuffer& buffer, std::size_t capacity) {
    if (buffer.channels != inputChannels_ || buffer.sampleRate != inputRate_) {
        return {};
    }
    const std::size_t frames = buffer.frames();
    if (inputChannels_ == 1) {
        return convertMono(buffer.samples.data(), frames, capacity);
    }
    mono_.resize(frames);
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
    // No input must not reach swr_convert: a null input flushes the resampler's state.
    if (count == 0 || capacity == 0 || count > static_cast<std::size_t>(INT32_MAX) ||
        capacity > static_cast<std::size_t>(INT32_MAX)) {
        return {};
    }
    std::vector<float> out(capacity);
    auto* outData = reinterpret_cast<std::uint8_t*>(out.data());
    const auto* inData = reinterpret_cast<const std::uint8_t*>(samples);
    int made = swr_convert(context_, &outData, static_cast<int>(capacity), &inData,
                           static_cast<int>(count));
    if (made < 0) {
        return {};
    }
    out.resize(static_cast<std::size_t>(made));
    return out;
}

} // namespace corvela
