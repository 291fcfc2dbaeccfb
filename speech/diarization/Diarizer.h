#pragma once

#include "diarization/DiarizerTimeline.h"
#include "diarization/DiarizerTimelineUpdate.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pelnor::speech {

// A streaming diarizer of the speech package: audio in, speaker activity out through its
// DiarizerTimeline. Implementations say which threads may call them.
class Diarizer {
public:
    // Samples covered, total samples, chunks run.
    using ProgressCallback = std::function<void(std::int64_t, std::int64_t, int)>;

    virtual ~Diarizer() = default;

    virtual bool isAvailable() const = 0;
    virtual std::int64_t numFramesProcessed() const = 0;
    virtual std::optional<int> targetSampleRate() const = 0;
    virtual std::optional<double> modelFrameHz() const = 0;
    virtual std::optional<int> numSpeakers() const = 0;
    virtual std::shared_ptr<DiarizerTimeline> timeline() const = 0;

    // Samples at sourceSampleRate (absent: already at the target rate).
    virtual void addAudio(std::span<const float> samples,
                          std::optional<double> sourceSampleRate) = 0;
    // Runs what is complete; nothing when no frame was finalized.
    virtual std::optional<DiarizerTimelineUpdate> process() = 0;
    virtual std::optional<DiarizerTimelineUpdate>
    process(std::span<const float> samples, std::optional<double> sourceSampleRate) = 0;
    virtual void reset() = 0;
    virtual void cleanup() = 0;
    // Flushes the stream and closes the timeline.
    virtual std::optional<DiarizerTimelineUpdate> finalizeSession() = 0;
    // A whole recording in one call.
    virtual std::shared_ptr<DiarizerTimeline>
    processComplete(std::span<const float> samples, std::optional<double> sourceSampleRate,
                    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                    const ProgressCallback& progressCallback) = 0;
    // The same for a recording in an audio file, read and converted to the target rate.
    virtual std::shared_ptr<DiarizerTimeline>
    processComplete(const std::filesystem::path& audioFile,
                    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
                    const ProgressCallback& progressCallback) = 0;
    // A clip of one voice, optionally named; the enrolled speaker or nothing.
    virtual std::shared_ptr<DiarizerSpeaker> enrollSpeaker(std::span<const float> audio,
                                                           std::optional<double> sourceSampleRate,
                                                           std::optional<std::string> name,
                                                           bool overwritingAssignedSpeakerName) = 0;
};

} // namespace pelnor::speech
