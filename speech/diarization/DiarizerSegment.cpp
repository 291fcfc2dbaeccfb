/*
 * Builds segments from frames or times, and merges, widens and orders them. Extents only grow
 * here: each change takes the smaller start or the larger end.
 */
#include "diarization/DiarizerSegment.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace pelnor::speech {

DiarizerSegment::DiarizerSegment(int speakerIndex, std::int64_t startFrame, std::int64_t endFrame,
                                 bool finalized, float frameDurationSeconds, float activity)
    : id(Uuid::random()), speakerIndex(speakerIndex), startFrame(startFrame), endFrame(endFrame),
      isFinalized(finalized), frameDurationSeconds(frameDurationSeconds), activity(activity) {}

DiarizerSegment DiarizerSegment::fromTimes(int speakerIndex, float startTime, float endTime,
                                           bool finalized, float frameDurationSeconds,
                                           float activity) {
    // With 0.5 s frames, 1.25 s is 2.5 frames and becomes 3. The frame duration must not be zero.
    return DiarizerSegment(speakerIndex, std::llround(startTime / frameDurationSeconds),
                           std::llround(endTime / frameDurationSeconds), finalized,
                           frameDurationSeconds, activity);
}

void DiarizerSegment::absorb(const DiarizerSegment& other) {
    // The mean must be computed before the extents change, since length() reads them. For example,
    // 10 frames at 0.6 and 30 at 0.8 give 0.75. A gap between the two adds no weight here, but
    // counts in the merged length afterwards.
    const auto total = static_cast<float>(length() + other.length());
    activity = total > 0 ? (activity * static_cast<float>(length()) +
                            other.activity * static_cast<float>(other.length())) /
                               total
                         : 0.0F;
    startFrame = std::min(startFrame, other.startFrame);
    endFrame = std::max(endFrame, other.endFrame);
}

void DiarizerSegment::extendEnd(std::int64_t toFrame) {
    endFrame = std::max(endFrame, toFrame);
}

void DiarizerSegment::extendStart(std::int64_t toFrame) {
    startFrame = std::min(startFrame, toFrame);
}

// Compares the same three fields as operator==, so neither id nor activity affects sorting.
bool DiarizerSegment::operator<(const DiarizerSegment& other) const {
    return std::tie(startFrame, endFrame, speakerIndex) <
           std::tie(other.startFrame, other.endFrame, other.speakerIndex);
}

} // namespace pelnor::speech
