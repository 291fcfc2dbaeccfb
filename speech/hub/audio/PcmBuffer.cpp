/*
 * Sizes PCM buffers and reads single channels out of them. bytesPerSample is the basis for both
 * the allocation and the bounds checks. floatChannelData points into the buffer without copying
 * and accepts one layout only, while channelAsFloat copies and converts from each of the four
 * sample formats.
 */
#include "hub/audio/PcmBuffer.h"

#include <cstring>

namespace pelnor::speech {

std::size_t AudioFormat::bytesPerSample() const {
    switch (sampleFormat) {
    case SampleFormat::float64:
        return 8;
    case SampleFormat::int16:
        return 2;
    // float32 and int32 both take four bytes.
    default:
        return 4;
    }
}

PcmBuffer PcmBuffer::allocate(const AudioFormat& format, std::int64_t frames) {
    PcmBuffer buffer{format, frames, {}};
    // The bytes are zeroed, which is silence in these formats. 480 stereo int16 frames take 480 ×
    // 2 × 2 = 1920 bytes.
    buffer.data.assign(static_cast<std::size_t>(frames) *
                           static_cast<std::size_t>(format.channels) * format.bytesPerSample(),
                       0);
    return buffer;
}

const float* PcmBuffer::floatChannelData(int channel) const {
    // Even a single channel is refused when marked interleaved. The data must hold all channels,
    // not just the one asked for.
    if (format.sampleFormat != SampleFormat::float32 || format.interleaved || channel < 0 ||
        channel >= format.channels ||
        data.size() < static_cast<std::size_t>(frameLength) * format.channels * 4) {
        return nullptr;
    }
    // Planes follow one another, so channel 1 of 480 frames starts 480 floats in. The pointer is
    // valid only until data is resized.
    return reinterpret_cast<const float*>(data.data()) + channel * frameLength;
}

float* PcmBuffer::floatChannelData(int channel) {
    // Casting const away is allowed here because this overload runs on a non-const object.
    return const_cast<float*>(static_cast<const PcmBuffer&>(*this).floatChannelData(channel));
}

std::vector<float> PcmBuffer::channelAsFloat(int channel) const {
    std::vector<float> out(static_cast<std::size_t>(frameLength));
    const std::size_t size = format.bytesPerSample();
    const std::int64_t channels = format.channels;
    // A bad channel or too little data gives an empty vector, so callers can get fewer than
    // frameLength samples.
    if (channel < 0 || channel >= channels ||
        data.size() < static_cast<std::size_t>(frameLength * channels) * size) {
        return {};
    }
    for (std::int64_t i = 0; i < frameLength; ++i) {
        // For frame 3 of channel 1 in stereo, interleaved audio gives 3 × 2 + 1 = 7; planes of 480
        // frames give 480 + 3 = 483.
        std::int64_t index =
            format.interleaved ? i * channels + channel : channel * frameLength + i;
        const unsigned char* at = data.data() + index * static_cast<std::int64_t>(size);
        switch (format.sampleFormat) {
        case SampleFormat::float32: {
            float v;
            // memcpy reads the value out of the byte array without relying on alignment or
            // breaking the aliasing rules.
            std::memcpy(&v, at, 4);
            out[i] = v;
            break;
        }
        case SampleFormat::float64: {
            double v;
            std::memcpy(&v, at, 8);
            out[i] = static_cast<float>(v);
            break;
        }
        case SampleFormat::int16: {
            std::int16_t v;
            std::memcpy(&v, at, 2);
            out[i] = static_cast<float>(v) / 32768.0f;
            break;
        }
        case SampleFormat::int32: {
            std::int32_t v;
            std::memcpy(&v, at, 4);
            // A double holds each 32-bit integer exactly, so rounding happens only in the cast to
            // float; the largest value becomes 1.0.
            out[i] = static_cast<float>(static_cast<double>(v) / 2147483648.0);
            break;
        }
        }
    }
    return out;
}

} // namespace pelnor::speech
