#pragma once

#include <cstdint>
#include <vector>

namespace pelnor::speech {

// One diarizer step's predictions: finalized frames that will never be revised, then the
// tentative frames after them. Both matrices are frame-major (slot s of frame f at
// f × speakers + s). A value type.
struct DiarizerChunkResult {
    DiarizerChunkResult(std::int64_t startFrame, std::vector<float> finalizedPredictions,
                        std::int64_t finalizedFrameCount, std::vector<float> tentativePredictions,
                        std::int64_t tentativeFrameCount)
        : finalizedPredictions(std::move(finalizedPredictions)),
          finalizedFrameCount(finalizedFrameCount), startFrame(startFrame),
          tentativePredictions(std::move(tentativePredictions)),
          tentativeFrameCount(tentativeFrameCount) {}

    std::vector<float> finalizedPredictions;
    std::int64_t finalizedFrameCount;
    std::int64_t startFrame; // absolute number of the first finalized frame
    std::vector<float> tentativePredictions;
    std::int64_t tentativeFrameCount;

    std::int64_t tentativeStartFrame() const { return startFrame + finalizedFrameCount; }

    // A value of one block, frames counted from the block's start; 0 for any frame or slot
    // outside the block.
    float probability(int speaker, std::int64_t frame, int numSpeakers) const;
    float tentativeProbability(int speaker, std::int64_t frame, int numSpeakers) const;
};

} // namespace pelnor::speech
