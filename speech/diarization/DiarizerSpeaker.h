#pragma once

#include "diarization/DiarizerSegment.h"
#include "diarization/Uuid.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelnor::speech {

// The segments of one speaker slot, shared by reference (std::shared_ptr) between a
// DiarizerTimeline and its callers. Every operation takes the speaker's own lock, so any
// thread may read it or rename it while the timeline runs; each operation is atomic on its
// own. A timeline takes this lock only inside its own, never the other way round.
class DiarizerSpeaker {
public:
    // The in-memory state of a speaker, for timeline snapshots.
    struct Snapshot {
        std::optional<std::string> name;
        int index = 0;
        std::vector<DiarizerSegment> finalizedSegments;
        std::vector<DiarizerSegment> tentativeSegments;
    };

    DiarizerSpeaker(Uuid id, int index, std::optional<std::string> name);
    // A fresh random id with the snapshot's name, index and lists.
    explicit DiarizerSpeaker(const Snapshot& snapshot);

    DiarizerSpeaker(const DiarizerSpeaker&) = delete;
    DiarizerSpeaker& operator=(const DiarizerSpeaker&) = delete;

    const Uuid& id() const { return id_; }
    std::optional<std::string> name() const;
    int index() const;
    std::vector<DiarizerSegment> finalizedSegments() const;
    std::vector<DiarizerSegment> tentativeSegments() const;
    void setFinalizedSegments(std::vector<DiarizerSegment> segments);
    void setTentativeSegments(std::vector<DiarizerSegment> segments);

    // The name, or "Speaker " and the slot when there is none.
    std::string description() const;
    bool hasSegments() const;
    std::size_t segmentCount() const;
    std::size_t finalizedSegmentCount() const;
    std::size_t tentativeSegmentCount() const;
    // The last tentative segment, else the last finalized one.
    std::optional<DiarizerSegment> lastSegment() const;
    float speechDuration() const;
    float finalizedSpeechDuration() const;
    float tentativeSpeechDuration() const;
    std::int64_t numSpeechFrames() const;
    std::int64_t numFinalizedSpeechFrames() const;
    std::int64_t numTentativeSpeechFrames() const;

    void rename(std::optional<std::string> name);
    void reassign(int slot);
    // Moves the tentative list behind the finalized one; the segments keep isFinalized.
    void finalize();
    void reset();
    // Index and lists from the snapshot, and the name unless keepingName.
    void rollback(const Snapshot& snapshot, bool keepingName);
    Snapshot takeSnapshot() const;
    void clearTentative(bool keepingCapacity);

    void appendTentative(DiarizerSegment segment);
    void appendFinalized(DiarizerSegment segment);
    // To the finalized list when the segment is finalized, else to the tentative list.
    void append(DiarizerSegment segment);

    std::optional<DiarizerSegment> popLastTentative();
    std::optional<DiarizerSegment> popLastFinalized();
    std::optional<DiarizerSegment> popLast(bool fromFinalized);
    // The last tentative segment, else the last finalized one.
    std::optional<DiarizerSegment> popLast();
    // Removes what popLast() would take only when the predicate accepts it. An exception of
    // the predicate passes through and nothing is removed. The predicate runs with the
    // speaker's lock held and must not call back into this speaker.
    std::optional<DiarizerSegment>
    popLastIf(const std::function<bool(const DiarizerSegment&)>& predicate);

private:
    std::vector<DiarizerSegment>* lastListLocked();

    mutable std::mutex lock_;
    const Uuid id_;
    std::optional<std::string> name_;
    int index_;
    std::vector<DiarizerSegment> finalizedSegments_;
    std::vector<DiarizerSegment> tentativeSegments_;
};

} // namespace pelnor::speech
