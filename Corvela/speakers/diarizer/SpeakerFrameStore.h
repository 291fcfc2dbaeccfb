#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvela {

// The finalized frames of the current model stream, frame-major with `slotCount` values
// each, kept for the last 180 s: once the store passes 180 s plus 30 s of slack it is cut
// back to 180 s, so the leading values move at most once per 30 s of audio. Frame numbers
// count from the stream's start. Not synchronised (the diarizer holds its lock).
class SpeakerFrameStore {
public:
    SpeakerFrameStore(int slotCount, int samplesPerFrame);

    // Appends whole frames (a trailing partial frame is dropped) and trims.
    void append(std::span<const float> values);
    // A new stream: no frames, frame numbers from 0; the capacity is kept.
    void clear();

    std::int64_t finalizedFrames() const { return finalizedFrames_; }
    // The frame number of the first stored frame.
    std::int64_t timelineBase() const { return timelineBase_; }
    std::int64_t keepFrames() const { return keepFrames_; }
    std::int64_t slackFrames() const { return slackFrames_; }
    // Every stored value, from frame timelineBase() on.
    std::span<const float> values() const { return timeline_; }
    // The values of frames [from, to); both must lie within the stored frames.
    std::vector<float> copy(std::int64_t from, std::int64_t to) const;

private:
    int slotCount_;
    std::int64_t keepFrames_;
    std::int64_t slackFrames_;
    std::vector<float> timeline_;
    std::int64_t finalizedFrames_ = 0;
    std::int64_t timelineBase_ = 0;
};

} // namespace corvela
