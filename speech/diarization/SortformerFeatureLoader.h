#pragma once

#include "hub/models/SortformerConfig.h"

#include <optional>
#include <span>
#include <vector>

namespace pelnor::speech {

// The mel frames of a whole recording, cut into Sortformer chunks with their left and right
// context (lengths in mel frames). The whole sequence stays in memory; the last chunk may have
// a short right context or a short core. A plain value, used by one thread.
class SortformerFeatureLoader {
public:
    struct Chunk {
        std::vector<float> features; // frame-major, melFeatures per frame
        int length = 0;
        int leftOffset = 0;
        int rightOffset = 0;
    };

    SortformerFeatureLoader(const SortformerConfig& config, std::span<const float> audio);

    // The next chunk, or nothing after the last.
    std::optional<Chunk> next();

    int numChunks() const { return numChunks_; }
    int featLength() const { return featLength_; }

private:
    int numChunks_ = 0;
    int lc_ = 0;
    int rc_ = 0;
    int chunkLen_ = 0;
    int melFeatures_ = 0;
    std::vector<float> featSeq_;
    int featLength_ = 0;
    int featSeqLength_ = 0;
    int startFeat_ = 0;
    int endFeat_ = 0;
};

} // namespace pelnor::speech
