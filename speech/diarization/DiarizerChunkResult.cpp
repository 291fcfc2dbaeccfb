/*
 * Reads single values out of the two flat prediction matrices, with one bounds-checked lookup
 * serving both.
 */
#include "diarization/DiarizerChunkResult.h"

namespace pelnor::speech {

namespace {

float lookup(const std::vector<float>& values, std::int64_t frames, int speaker, std::int64_t frame,
             int numSpeakers) {
    // The slot needs its own check: with 4 speakers, slot 4 of frame 0 would land on slot 0 of
    // frame 1.
    if (speaker < 0 || speaker >= numSpeakers || frame < 0 || frame >= frames) {
        return 0;
    }
    // With 4 speakers, slot 2 of frame 3 is at 3 × 4 + 2 = 14.
    const auto index = static_cast<std::size_t>(frame * numSpeakers + speaker);
    // The count fields are the producer's word; never read past the values themselves.
    return index < values.size() ? values[index] : 0.0F;
}

} // namespace

float DiarizerChunkResult::probability(int speaker, std::int64_t frame, int numSpeakers) const {
    return lookup(finalizedPredictions, finalizedFrameCount, speaker, frame, numSpeakers);
}

float DiarizerChunkResult::tentativeProbability(int speaker, std::int64_t frame,
                                                int numSpeakers) const {
    return lookup(tentativePredictions, tentativeFrameCount, speaker, frame, numSpeakers);
}

} // namespace pelnor::speech
