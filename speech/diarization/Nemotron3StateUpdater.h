#pragma once

#include "diarization/Nemotron3ChunkResult.h"
#include "diarization/Nemotron3Config.h"
#include "diarization/Nemotron3StreamingState.h"

#include <span>
#include <utility>
#include <vector>

namespace pelnor::speech {

// After each Nemotron 3 chunk: cuts the chunk's valid 10 ms probabilities out of the model
// output, moves the chunk's frames into the FIFO, pops the oldest into the speaker cache and
// compresses the cache to spkcacheLen frames when it overflows; empty cache slots take the
// model's learned silence embedding. A plain value without locks; the diarizer's caller
// serializes all calls.
class Nemotron3StateUpdater {
public:
    // The silence embedding holds preEncoderDims values; shorter ones are padded with zeros.
    Nemotron3StateUpdater(Nemotron3Config config, std::vector<float> silenceEmbedding);

    const Nemotron3Config& config() const { return config_; }

    // `predictions` and `highResPredictions` cover the cache, FIFO and chunk frames (the
    // latter upsampleFactor per encoder frame); `chunkEmbeddings` the chunk's frames. Throws
    // Nemotron3Error inferenceFailed, changing nothing, when one is shorter than the frames
    // need. The state must have been made for the same config.
    [[nodiscard]] Nemotron3ChunkResult
    update(Nemotron3StreamingState& state, std::span<const float> chunkEmbeddings,
           int chunkEncLength, std::span<const float> predictions,
           std::span<const float> highResPredictions, int lc, int rc) const;

    // X frames of embeddings and probabilities down to spkcacheLen frames of each.
    [[nodiscard]] std::pair<std::vector<float>, std::vector<float>>
    compressSpeakerCache(std::span<const float> embeddings, std::span<const float> preds,
                         int frames) const;

private:
    Nemotron3Config config_;
    std::vector<float> silenceEmbedding_;
};

} // namespace pelnor::speech
