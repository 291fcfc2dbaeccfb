#pragma once

#include "hub/audio/AudioFormat.h"

#include <cstdint>
#include <vector>

namespace pelnor::speech {

// A block of PCM audio in memory: frameLength frames in `format`. Non-interleaved audio holds
// one plane per channel, one after the other; interleaved audio holds the frames in turn.
struct PcmBuffer {
    AudioFormat format;
    std::int64_t frameLength = 0;
    std::vector<unsigned char> data;

    // An empty buffer with room for `frames` frames (data sized to them).
    static PcmBuffer allocate(const AudioFormat& format, std::int64_t frames);

    // Channel `channel` of float32 non-interleaved audio; null for any other layout.
    const float* floatChannelData(int channel) const;
    float* floatChannelData(int channel);

    // One channel as float samples, whatever the layout and sample format.
    std::vector<float> channelAsFloat(int channel) const;
};

} // namespace pelnor::speech
