#pragma once

#include "diarization/DiarizerActivityType.h"

#include <optional>

namespace pelnor::speech {

// The settings of a DiarizerTimeline. A plain value; build it with designated initializers
// (lengths in frames) or with fromSeconds (lengths in seconds).
struct DiarizerTimelineConfig {
    int numSpeakers = 1; // speaker slots, at least 1
    float frameDurationSeconds = 0.08F;
    float onsetThreshold = 0.5F;  // a silent slot starts speaking strictly above this
    float offsetThreshold = 0.5F; // a speaking slot keeps speaking at or above this
    int onsetPadFrames = 0;
    int offsetPadFrames = 0;
    int minFramesOn = 0;                // a run needs at least this many active frames
    int minFramesOff = 0;               // gaps of at most this many frames merge
    std::optional<int> maxStoredFrames; // absent: keep every finalized frame; never negative
    DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
    bool storeSegments = true; // also keep segments in DiarizerSpeaker objects

    // The four lengths in seconds. Absent speaker count and frame duration become 1 and 0.08.
    struct Seconds {
        std::optional<int> numSpeakers;
        std::optional<float> frameDurationSeconds;
        float onsetThreshold = 0.5F;
        float offsetThreshold = 0.5F;
        float onsetPadSeconds = 0;
        float offsetPadSeconds = 0;
        float minDurationOn = 0;
        float minDurationOff = 0;
        DiarizerActivityType activityType = DiarizerActivityType::sigmoids;
        std::optional<int> maxStoredFrames;
        bool storeSegments = true;
    };
    static DiarizerTimelineConfig fromSeconds(const Seconds& seconds);

    // Thresholds 0.5, no pads or minimums, every frame kept, sigmoids, segments stored.
    static DiarizerTimelineConfig standard(int numSpeakers, float frameDurationSeconds);
    // standard(4, 0.08), made once.
    static const DiarizerTimelineConfig& sortformerDefault();

    // Seconds views of the frame fields: frames × duration when read; when written, the
    // frames become value / duration rounded to the nearest integer, halves away from zero.
    float onsetPadSeconds() const { return secondsOf(onsetPadFrames); }
    float offsetPadSeconds() const { return secondsOf(offsetPadFrames); }
    float minDurationOn() const { return secondsOf(minFramesOn); }
    float minDurationOff() const { return secondsOf(minFramesOff); }
    void setOnsetPadSeconds(float seconds) { onsetPadFrames = framesOf(seconds); }
    void setOffsetPadSeconds(float seconds) { offsetPadFrames = framesOf(seconds); }
    void setMinDurationOn(float seconds) { minFramesOn = framesOf(seconds); }
    void setMinDurationOff(float seconds) { minFramesOff = framesOf(seconds); }

    bool operator==(const DiarizerTimelineConfig&) const = default;

private:
    float secondsOf(int frames) const { return frameDurationSeconds * static_cast<float>(frames); }
    int framesOf(float seconds) const;
};

} // namespace pelnor::speech
