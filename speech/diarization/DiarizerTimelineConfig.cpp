/*
 * Builds timeline configs either from durations in seconds, which become whole frame counts, or
 * from a slot count and frame length with the remaining fields left at their defaults.
 */
#include "diarization/DiarizerTimelineConfig.h"

#include <cmath>

namespace pelnor::speech {

int DiarizerTimelineConfig::framesOf(float seconds) const {
    // Rounds to the nearest frame: at 0.08 s per frame, 0.1 s gives 1 and 0.03 s gives 0. The
    // frame duration must not be zero.
    return static_cast<int>(std::lround(seconds / frameDurationSeconds));
}

DiarizerTimelineConfig DiarizerTimelineConfig::fromSeconds(const Seconds& seconds) {
    DiarizerTimelineConfig config{
        .numSpeakers = seconds.numSpeakers.value_or(1),
        .frameDurationSeconds = seconds.frameDurationSeconds.value_or(0.08F),
        .onsetThreshold = seconds.onsetThreshold,
        .offsetThreshold = seconds.offsetThreshold,
        .maxStoredFrames = seconds.maxStoredFrames,
        .activityType = seconds.activityType,
        .storeSegments = seconds.storeSegments,
    };
    // Set after the frame duration is in place.
    config.setOnsetPadSeconds(seconds.onsetPadSeconds);
    config.setOffsetPadSeconds(seconds.offsetPadSeconds);
    config.setMinDurationOn(seconds.minDurationOn);
    config.setMinDurationOff(seconds.minDurationOff);
    return config;
}

DiarizerTimelineConfig DiarizerTimelineConfig::standard(int numSpeakers,
                                                        float frameDurationSeconds) {
    return DiarizerTimelineConfig{.numSpeakers = numSpeakers,
                                  .frameDurationSeconds = frameDurationSeconds};
}

const DiarizerTimelineConfig& DiarizerTimelineConfig::sortformerDefault() {
    // Built once, on first use, so the returned reference stays valid.
    static const DiarizerTimelineConfig config = standard(4, 0.08F);
    return config;
}

} // namespace pelnor::speech
