/*
 * Averages a buffer's channels to mono, brings the result to the decoder's rate and scales it to
 * 16-bit samples. Buffers go through convert() in stream order, then flush() ends the stream.
 * resampler_ and rate_ carry state between buffers, while mono_ and resampled_ are reused scratch
 * space.
 */
#include "platform/classicspeech/DecoderAudio.h"

#include "hub/audio/MonoResampler.h"

#include <algorithm>
#include <exception>

namespace corvela {
namespace {

std::vector<std::int16_t> toSamples(const std::vector<float>& values) {
    std::vector<std::int16_t> out(values.size());
    std::ranges::transform(values, out.begin(), [](float value) {
        // Clamping comes first because an out-of-range float has no defined 16-bit value: 1.5
        // gives 32767, 0.5 gives 16383.
        return static_cast<std::int16_t>(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
    });
    return out;
}

} // namespace

// Defined here because unique_ptr needs the complete MonoResampler, which the header just
// declares.
DecoderAudio::DecoderAudio() = default;
DecoderAudio::~DecoderAudio() = default;

std::vector<std::int16_t> DecoderAudio::convert(const PcmBuffer& buffer) {
    const std::size_t frames = buffer.frames();
    // Written as a negated comparison so that a NaN rate is refused too.
    if (frames == 0 || !(buffer.sampleRate > 0)) {
        return {};
    }
    mono_.resize(frames);
    const float scale = 1.0f / static_cast<float>(buffer.channels);
    for (std::size_t f = 0; f < frames; ++f) {
        float sum = 0;
        for (std::uint32_t c = 0; c < buffer.channels; ++c) {
            sum += buffer.samples[f * buffer.channels + c];
        }
        mono_[f] = sum * scale;
    }
    if (buffer.sampleRate == kSampleRate) {
        resampler_.reset();
        rate_ = kSampleRate;
        return toSamples(mono_);
    }
    resampled_.clear();
    try {
        if (!resampler_ || rate_ != buffer.sampleRate) {
            resampler_ = std::make_unique<pelnor::speech::MonoResampler>(
                buffer.sampleRate, kSampleRate, pelnor::speech::ResamplerQuality::balanced);
            rate_ = buffer.sampleRate;
        }
        resampler_->push(mono_.data(), frames, resampled_);
    } catch (const std::exception&) {
        resampler_.reset();
        // The next buffer that needs resampling then builds a new resampler.
        rate_ = 0;
        return {};
    }
    return toSamples(resampled_);
}

std::vector<std::int16_t> DecoderAudio::flush() {
    resampled_.clear();
    if (resampler_) {
        try {
            resampler_->flush(resampled_);
        } catch (const std::exception&) {
            resampled_.clear();
        }
        // A second flush() therefore gives nothing, and the next convert() starts a new stream.
        resampler_.reset();
    }
    return toSamples(resampled_);
}

} // namespace corvela
