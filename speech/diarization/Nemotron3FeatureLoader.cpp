/*
 * Walks a recording's log-mel frames core by core: next() copies the core, with up to lcMel_
 * frames before it and rcMel_ after it, into a zero-filled buffer of fixed size, then moves
 * startFeat_ to the core's end. Neighbouring chunks share context frames, but their cores never
 * overlap.
 */
#include "diarization/Nemotron3FeatureLoader.h"

#include <algorithm>

namespace pelnor::speech {

// featLength_ is computed from featSeq_ and melFeatures_, so both must stay declared before it.
Nemotron3FeatureLoader::Nemotron3FeatureLoader(const Nemotron3Config& config,
                                               std::vector<float> featSeq, int featLength,
                                               int featSeqLength)
    : lcMel_(config.chunkLeftContext * config.subsamplingFactor),
      rcMel_(config.chunkRightContext * config.subsamplingFactor),
      coreMel_(config.chunkLen * config.subsamplingFactor), melFeatures_(config.melFeatures),
      capacityMel_(config.chunkMelFrames()), featSeq_(std::move(featSeq)),
      // Never more frames than the values hold.
      featLength_(std::min(featLength, static_cast<int>(featSeq_.size()) / melFeatures_)),
      featSeqLength_(featSeqLength) {}

std::optional<Nemotron3MelChunk> Nemotron3FeatureLoader::next() {
    if (startFeat_ >= featLength_) {
        return std::nullopt;
    }
    const int end = std::min(startFeat_ + coreMel_, featLength_);
    const int left = std::min(startFeat_, lcMel_);
    const int start = startFeat_ - left;
    const int right = std::min(featLength_ - end, rcMel_);
    Nemotron3MelChunk chunk;
    chunk.features.assign(
        static_cast<std::size_t>(capacityMel_) * static_cast<std::size_t>(melFeatures_), 0.0F);
    const int frames = std::min(end + right - start, capacityMel_);
    std::copy_n(featSeq_.begin() + static_cast<std::ptrdiff_t>(start) * melFeatures_,
                static_cast<std::ptrdiff_t>(frames) * melFeatures_, chunk.features.begin());
    // featSeqLength_ counts from the recording's start, so it is shifted to the chunk's: with
    // startFeat_ 80, left 8 and featSeqLength_ 90, at most 18 frames are real.
    chunk.length = std::max(std::min(end + right - start, featSeqLength_ - startFeat_ + left), 0);
    chunk.leftOffset = left;
    chunk.rightOffset = right;
    startFeat_ = end;
    return chunk;
}

} // namespace pelnor::speech
