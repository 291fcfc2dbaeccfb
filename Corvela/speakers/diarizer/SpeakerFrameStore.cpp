/*
 * Holds the newest frames in one flat vector and maps stream-wide frame numbers onto it by
 * subtracting the number of the first frame still held.
 */
#include "speakers/diarizer/SpeakerFrameStore.h"

namespace corvela {

// With 1,280 samples a frame this keeps 2,250 frames and trims once more than 2,625 are held.
SpeakerFrameStore::SpeakerFrameStore(int slotCount, int samplesPerFrame)
    : slotCount_(slotCount), keepFrames_(2'880'000 / samplesPerFrame),
      slackFrames_(480'000 / samplesPerFrame) {}

void SpeakerFrameStore::append(std::span<const float> values) {
    const auto frames = static_cast<std::int64_t>(values.size()) / slotCount_;
    if (frames == 0) {
        return;
    }
    timeline_.insert(timeline_.end(), values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(frames * slotCount_));
    finalizedFrames_ += frames;
    const auto held = finalizedFrames_ - timelineBase_;
    if (held > keepFrames_ + slackFrames_) {
        const auto drop = held - keepFrames_;
        timeline_.erase(timeline_.begin(),
                        timeline_.begin() + static_cast<std::ptrdiff_t>(drop * slotCount_));
        // The base must move by exactly the frames erased, or copy() would read the wrong frames
        // for a given number.
        timelineBase_ += drop;
    }
}

void SpeakerFrameStore::clear() {
    timeline_.clear();
    finalizedFrames_ = 0;
    timelineBase_ = 0;
}

std::vector<float> SpeakerFrameStore::copy(std::int64_t from, std::int64_t to) const {
    const auto begin =
        timeline_.begin() + static_cast<std::ptrdiff_t>((from - timelineBase_) * slotCount_);
    const auto end =
        timeline_.begin() + static_cast<std::ptrdiff_t>((to - timelineBase_) * slotCount_);
    return {begin, end};
}

} // namespace corvela
