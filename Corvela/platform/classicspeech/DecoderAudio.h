#pragma once

#include "platform/sound/PcmBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pelnor::speech {
class MonoResampler;
}

namespace corvela {

// The classic decoder's input: 16 kHz mono 16-bit samples made from buffers of any rate and
// channel count. Channels are averaged; other rates go through the program's resampler,
// whose filter state carries from one buffer to the next, so a stream cut into buffers comes
// out as it would whole. A buffer at another rate than the one before starts a new stream.
// One stream on one thread at a time.
class DecoderAudio {
public:
    static constexpr int kSampleRate = 16000;

    DecoderAudio();
    ~DecoderAudio();

    // The samples of `buffer`; empty for a buffer without frames or at a rate the resampler
    // cannot take.
    std::vector<std::int16_t> convert(const PcmBuffer& buffer);
    // What the resampler still holds, once the stream has ended.
    std::vector<std::int16_t> flush();

private:
    std::unique_ptr<pelnor::speech::MonoResampler> resampler_;
    double rate_ = 0;
    std::vector<float> mono_;
    std::vector<float> resampled_;
};

} // namespace corvela
