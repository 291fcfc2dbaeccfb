#pragma once

#include "diarization/DiarizerChunkResult.h"
#include "diarization/DiarizerSpeaker.h"
#include "diarization/DiarizerTimelineConfig.h"
#include "diarization/DiarizerTimelineUpdate.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pelnor::speech {

// Turns a streaming diarizer's per-frame slot values into speaker segments. Each chunk brings
// finalized frames (never revised) and tentative frames (predicted again next time): the
// former yield finalized segments, which never change; the latter yield tentative segments,
// rebuilt on every update. Per slot a small state machine applies the onset and offset
// thresholds, pads, drops short runs and merges runs across short gaps.
//
// Threads: any thread may call it. Every public operation holds the timeline's lock for its
// whole run; the ones ending in Unlocked expect an owner that already holds lock() (the
// lock is not recursive). Speakers are shared objects with their own locks, always taken
// inside the timeline's.
//
// Errors: a matrix whose value count is not a multiple of the speaker count throws
// DiarizerTimelineError before anything changes. A config with fewer than one speaker or a
// negative maxStoredFrames throws std::invalid_argument at construction.
class DiarizerTimeline {
public:
    // The builder state of one slot.
    struct SegmentScratch {
        static constexpr std::int64_t unset = std::numeric_limits<std::int64_t>::min();
        bool speaking = false;   // inside a run of active frames
        bool hasSegment = false; // a closed segment held back, a later run could merge into it
        std::int64_t startFrame = unset;
        std::int64_t endFrame = unset;
        float activitySum = 0;
        std::int64_t activeFrameCount = 0;
        std::int64_t unmergedStartFrame = unset;
        float unmergedActivitySum = 0;
        std::int64_t unmergedActiveFrameCount = 0;
        bool operator==(const SegmentScratch&) const = default;
    };

    // The whole state in memory; never written to a file.
    struct Snapshot {
        std::map<int, DiarizerSpeaker::Snapshot> speakers;
        std::vector<float> finalizedPredictions;
        std::vector<float> tentativePredictions;
        std::int64_t numFinalizedFrames = 0;
        std::vector<SegmentScratch> scratches;
    };

    struct ConfiguredSnapshot {
        DiarizerTimelineConfig config;
        Snapshot snapshot;
    };

    explicit DiarizerTimeline(DiarizerTimelineConfig config);
    // Restores a snapshot with new speaker objects (fresh ids), or none when the config does
    // not store segments. Throws std::invalid_argument when the snapshot's builder state does
    // not have one entry per slot of the config.
    DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config);
    explicit DiarizerTimeline(const ConfiguredSnapshot& snapshot);

    // A timeline rebuilt from complete matrices (rebuild without kept speakers).
    [[nodiscard]] static std::shared_ptr<DiarizerTimeline>
    fromPredictions(std::vector<float> finalizedPredictions,
                    std::vector<float> tentativePredictions, DiarizerTimelineConfig config,
                    bool isComplete);
    [[nodiscard]] static std::shared_ptr<DiarizerTimeline>
    fromAllPredictions(std::vector<float> allPredictions, DiarizerTimelineConfig config,
                       bool isComplete);

    DiarizerTimeline(const DiarizerTimeline&) = delete;
    DiarizerTimeline& operator=(const DiarizerTimeline&) = delete;

    const DiarizerTimelineConfig& config() const { return config_; }
    // The lock that the Unlocked operations expect their caller to hold.
    std::mutex& lock() const { return lock_; }

    // The retained finalized frames (oldest first) and the latest tentative frames.
    std::vector<float> finalizedPredictions() const;
    std::vector<float> tentativePredictions() const;
    std::int64_t numFinalizedFrames() const;
    std::int64_t numTentativeFrames() const;
    std::int64_t numFrames() const;
    // A copy of the map; the speaker objects are shared.
    std::map<int, std::shared_ptr<DiarizerSpeaker>> speakers() const;
    bool hasSegments() const;
    float finalizedDuration() const;
    float tentativeDuration() const;
    float duration() const;
    int speakerCapacity() const { return config_.numSpeakers; }

    // A finalized or tentative value of a slot in an absolute frame; NaN for any frame or slot
    // whose value is not held.
    float probability(int speaker, std::int64_t frame) const;
    float tentativeProbability(int speaker, std::int64_t frame) const;

    // Numbers the frames from numFinalizedFrames(); counts come from the value counts.
    [[nodiscard]] DiarizerTimelineUpdate addPredictions(std::vector<float> finalizedPredictions,
                                                        std::vector<float> tentativePredictions);
    [[nodiscard]] DiarizerTimelineUpdate addChunk(const DiarizerChunkResult& chunk);
    [[nodiscard]] DiarizerTimelineUpdate addChunkUnlocked(const DiarizerChunkResult& chunk);
    // Moves every tentative frame and segment to the finalized side. Held segments and open
    // runs are not emitted.
    void finalize();
    void finalizeUnlocked();
    void reset(bool keepingSpeakers);
    void resetUnlocked(bool keepingSpeakers);
    // Keeps exactly the speakers the predicate accepts, with empty lists. The predicate runs
    // with the timeline's lock held and must not call back into the timeline.
    void resetKeepingSpeakersWhere(const std::function<bool(const DiarizerSpeaker&)>& predicate);
    [[nodiscard]] DiarizerTimelineUpdate rebuild(std::vector<float> finalizedPredictions,
                                                 std::vector<float> tentativePredictions,
                                                 bool keepingSpeakers, bool isComplete);

    [[nodiscard]] Snapshot takeSnapshot() const;
    // Restores the state in place; the speaker objects survive and keep their ids. With
    // keepingSpeakers the current names and the speakers added since stay. Throws
    // std::invalid_argument, changing nothing, for a snapshot of another slot count.
    void rollback(const Snapshot& snapshot, bool keepingSpeakers);

    // Without an index the lowest free slot is used. Null when the slot is out of range or
    // every slot is taken.
    std::shared_ptr<DiarizerSpeaker> upsertSpeaker(std::optional<std::string> name,
                                                   std::optional<int> atIndex);
    std::shared_ptr<DiarizerSpeaker> upsertSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                                   std::optional<int> atIndex,
                                                   bool transferCurrentSegment);
    std::shared_ptr<DiarizerSpeaker> removeSpeaker(int atIndex, bool clearCurrentSegment);

private:
    void buildSegments(std::span<const float> matrix, bool isFinalized,
                       std::vector<DiarizerSegment>& finalizedSegments,
                       std::vector<DiarizerSegment>& tentativeSegments);
    void emit(int slot, const SegmentScratch& scratch, bool isFinalized,
              std::vector<DiarizerSegment>& out);
    void trimFinalizedPredictions();
    void validatePredictions(std::span<const float> finalized,
                             std::span<const float> tentative) const;
    void checkScratches(const Snapshot& snapshot) const;
    std::optional<int> chooseSlot(std::optional<int> atIndex) const;

    mutable std::mutex lock_;
    const DiarizerTimelineConfig config_;
    std::map<int, std::shared_ptr<DiarizerSpeaker>> speakers_;
    std::vector<float> finalizedPredictions_;
    std::vector<float> tentativePredictions_;
    std::int64_t finalizedCursorFrame_ = 0;
    std::vector<SegmentScratch> scratches_;
};

} // namespace pelnor::speech
