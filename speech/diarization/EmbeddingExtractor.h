#pragma once

#include "diarization/ModelRunner.h"
#include "hub/common/AppLogger.h"

#include <memory>
#include <span>
#include <vector>

namespace pelnor::speech {

// Runs a speaker-embedding model of the wespeaker kind over up to 30 s of 16 kHz audio: one
// 256-value embedding per frame mask, raw (not normalized). The model takes "waveform"
// [3, 160000] and "mask" [3, d] and gives "embedding" with at least 256 values; only row 0 is
// filled and read. Keeps no state between calls apart from the shared model; the caller
// serializes calls (the runner is used by one thread at a time).
class EmbeddingExtractor {
public:
    static constexpr int embeddingSize = 256;

    explicit EmbeddingExtractor(std::shared_ptr<ModelRunner> embeddingModel);

    // One embedding per mask, in order. Audio shorter than 10 s is repeated to fill row 0,
    // and each mask's covered prefix is tiled in step with it. A mask whose values sum below
    // minActivityThreshold, or a model without an "embedding" output, gives 256 zeros. Every
    // mask is read up to the first one's length. Throws the runner's error, or
    // std::runtime_error when the output holds fewer than 256 values; no partial result.
    [[nodiscard]] std::vector<std::vector<float>>
    getEmbeddings(std::span<const float> audio, const std::vector<std::vector<float>>& masks,
                  float minActivityThreshold);

private:
    std::shared_ptr<ModelRunner> model_;
    AppLogger logger_;
};

} // namespace pelnor::speech
