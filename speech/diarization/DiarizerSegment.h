#pragma once

#include "diarization/Uuid.h"

#include <cstdint>
#include <string>

namespace pelnor::speech {

// One speaker slot's stretch of speech, in frames [startFrame, endFrame). A value type; every
// segment made gets a fresh random id, which copies keep. Equality compares the extent and
// the slot only; the order is by start, then end, then slot.
struct DiarizerSegment {
    DiarizerSegment(int speakerIndex, std::int64_t startFrame, std::int64_t endFrame,
                    bool finalized, float frameDurationSeconds, float activity);
    // Times become frames by time / frame duration, rounded with halves away from zero.
    static DiarizerSegment fromTimes(int speakerIndex, float startTime, float endTime,
                                     bool finalized, float frameDurationSeconds, float activity);

    Uuid id;
    int speakerIndex;
    std::int64_t startFrame; // padding included; may be negative
    std::int64_t endFrame;   // exclusive, padding included
    bool isFinalized;
    float frameDurationSeconds;
    float activity; // mean of the activity function over the active frames

    float startTime() const { return frameDurationSeconds * static_cast<float>(startFrame); }
    float endTime() const { return frameDurationSeconds * static_cast<float>(endFrame); }
    std::int64_t length() const { return endFrame - startFrame; }
    float duration() const { return frameDurationSeconds * static_cast<float>(length()); }
    std::string speakerLabel() const { return "Speaker " + std::to_string(speakerIndex); }

    // Touching segments overlap.
    bool overlaps(const DiarizerSegment& other) const {
        return other.endFrame >= startFrame && endFrame >= other.startFrame;
    }
    // Takes the union of both extents and their length-weighted mean activity.
    void absorb(const DiarizerSegment& other);
    void extendEnd(std::int64_t toFrame);
    void extendStart(std::int64_t toFrame);

    bool operator==(const DiarizerSegment& other) const {
        return startFrame == other.startFrame && endFrame == other.endFrame &&
               speakerIndex == other.speakerIndex;
    }
    bool operator<(const DiarizerSegment& other) const;
};

} // namespace pelnor::speech
