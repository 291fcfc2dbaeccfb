#pragma once

#include "diarization/Nemotron3Config.h"
#include "diarization/Nemotron3MelChunk.h"
#include "hub/audio/AudioMelSpectrogram.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pelnor::speech {

// Turns a stream of 16 kHz samples, in buffers of any size, into the Nemotron 3 model's
// log-mel frames (frame k centred on sample 160 k, pre-emphasis 0.97 with the first sample
// unchanged), each computed once, and cuts them into chunks. The frames equal a centred
// computation over the whole stream, so buffer and chunk boundaries leave no trace. A plain
// value used by one thread; the mel extractor is shared with its owner.
class Nemotron3StreamingFrontend {
public:
    // The mel extractor the Nemotron 3 model expects, without pre-emphasis of its own.
    static std::shared_ptr<AudioMelSpectrogram> makeMelExtractor();

    Nemotron3StreamingFrontend(Nemotron3Config config, std::shared_ptr<AudioMelSpectrogram> mel);

    void append(std::span<const float> samples);
    // Computes every frame the received samples allow; with `final`, the stream has ended
    // and samples after it count as zeros.
    void extendMel(bool final);
    // The next chunk, once its core and right context exist (or whatever is left when final).
    std::optional<Nemotron3MelChunk> nextChunk(bool final);
    void reset();

    std::int64_t samplesReceived() const { return samplesReceived_; }
    std::int64_t melFramesComputed() const { return melFramesComputed_; }
    // The frames still held, from melCacheStart() on.
    const std::vector<float>& melCache() const { return melCache_; }
    std::int64_t melCacheStart() const { return melCacheStart_; }
    std::size_t bufferedSamples() const { return audio_.size(); }

private:
    Nemotron3Config config_;
    std::shared_ptr<AudioMelSpectrogram> mel_;
    float preemph_ = 0.97F;
    std::vector<float> audio_;
    std::int64_t audioStart_ = 0;
    std::int64_t samplesReceived_ = 0;
    std::vector<float> melCache_;
    std::int64_t melCacheStart_ = 0;
    std::int64_t melFramesComputed_ = 0;
    std::int64_t nextCoreMel_ = 0;
};

} // namespace pelnor::speech
