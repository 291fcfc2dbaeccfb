#pragma once

#include "diarization/SortformerStreamingState.h"
#include "hub/models/SortformerConfig.h"

#include <span>
#include <vector>

namespace pelnor::speech {

// After each inference: splits the network's probabilities into the chunk core's (final) and
// its right context's (provisional), appends the core to the FIFO, moves the oldest FIFO
// frames into the speaker cache and compresses the cache back to spkcacheLen frames, keeping
// every speaker's best-scored frames and silence slots. A plain value without locks; the
// diarizer calls it on its own state under its own lock.
class SortformerStateUpdater {
public:
    struct StreamingUpdateResult {
        std::vector<float> confirmed; // the core frames, frame-major
        std::vector<float> tentative; // the right-context frames
        int numSpeakers = 0;
        int confirmedFrameCount() const { return static_cast<int>(confirmed.size()) / numSpeakers; }
        int tentativeFrameCount() const { return static_cast<int>(tentative.size()) / numSpeakers; }
    };

    explicit SortformerStateUpdater(SortformerConfig config);

    const SortformerConfig& config() const { return config_; }

    // `chunk` holds the chunk's embeddings (preEncoderDims per frame) and `preds` the
    // probabilities of the cache, FIFO and chunk frames, in that order. Throws SortformerError
    // insufficientPredsLength when `preds` is shorter than those frames need, and
    // insufficientChunkLength for a chunk with fewer frames than its two contexts.
    [[nodiscard]] StreamingUpdateResult streamingUpdate(SortformerStreamingState& state,
                                                        std::span<const float> chunk,
                                                        std::span<const float> preds,
                                                        int leftContext, int rightContext) const;

    static std::vector<float> applySigmoid(std::span<const float> values);

private:
    void updateSilenceProfile(SortformerStreamingState& state, std::span<const float> embeddings,
                              std::span<const float> preds, int frames) const;
    void compressSpkcache(SortformerStreamingState& state) const;

    SortformerConfig config_;
};

} // namespace pelnor::speech
