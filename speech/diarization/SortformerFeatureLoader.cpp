/*
 * Computes the mel features of a whole clip in the constructor, then cuts them into chunks with
 * left and right context. Each next() call advances by the core alone, so neighbouring chunks
 * overlap in their context, and it returns nothing once the frames run out.
 */
#include "diarization/SortformerFeatureLoader.h"

#include "diarization/DiarizerMelOptions.h"
#include "hub/audio/AudioMelSpectrogram.h"

#include <algorithm>

namespace pelnor::speech {

SortformerFeatureLoader::SortformerFeatureLoader(const SortformerConfig& config,
                                                 std::span<const float> audio)
    : lc_(config.subsamplingFactor * config.chunkLeftContext),
      rc_(config.subsamplingFactor * config.chunkRightContext),
      chunkLen_(config.subsamplingFactor * config.chunkLen), melFeatures_(config.melFeatures) {
    if (!audio.empty()) {
        AudioMelSpectrogram mel(diarizerMelOptions());
        auto result = mel.computeFlat(audio, 0.0F, AudioMelSpectrogram::PaddingMode::center);
        featLength_ = result.melLength;
        featSeqLength_ = result.numFrames;
        featSeq_ = std::move(result.mel);
    } else {
        featSeqLength_ = 1;
    }
    // Rounds up so that a short last chunk counts: 100 frames in chunks of 48 give 3. chunkLen_
    // must not be 0.
    numChunks_ = (featLength_ + chunkLen_ - 1) / chunkLen_;
}

std::optional<SortformerFeatureLoader::Chunk> SortformerFeatureLoader::next() {
    const int s = startFeat_;
    const int end = std::min(featLength_, s + chunkLen_);
    endFeat_ = end;
    if (s >= end) {
        return std::nullopt;
    }
    Chunk chunk;
    chunk.leftOffset = std::min(s, lc_);
    chunk.rightOffset = std::min(featLength_ - end, rc_);
    const auto from =
        featSeq_.begin() + static_cast<std::ptrdiff_t>(s - chunk.leftOffset) * melFeatures_;
    const auto to =
        featSeq_.begin() + static_cast<std::ptrdiff_t>(end + chunk.rightOffset) * melFeatures_;
    chunk.features.assign(from, to);
    const int frames = end + chunk.rightOffset - (s - chunk.leftOffset);
    // Counts only frames below featSeqLength_, while features keeps them all: frames 40 to 100
    // with featSeqLength_ 98 give length 58, not 60.
    chunk.length = std::max(0, std::min(frames, featSeqLength_ - s + chunk.leftOffset));
    startFeat_ = end;
    return chunk;
}

} // namespace pelnor::speech
