/*
 * Turns rows of per-slot activity values into speaker segments, with one builder state per slot
 * that carries an unfinished run from chunk to chunk. An update validates both matrices, stores
 * the finalized rows, builds segments from them, advances finalizedCursorFrame_, and then builds
 * tentative segments from the rows that follow. That order matters, because buildSegments numbers
 * its rows from the cursor. Matrices are row-major: the value of a slot in a row sits at row *
 * numSpeakers + slot. Public operations take lock_ once and hand over to Unlocked or private
 * helpers, which assume it is held. Snapshots copy the matrices, cursor, builder states and
 * speakers, so a later rollback resumes in the middle of a run.
 */
#include "diarization/DiarizerTimeline.h"

#include "diarization/DiarizerTimelineError.h"

#include <cmath>
#include <stdexcept>

namespace pelnor::speech {

namespace {

// Hands back its own argument so that the check can sit in the initializer list, ahead of the
// sizing of scratches_. A negative speaker count would otherwise turn into a huge unsigned size
// there.
const DiarizerTimelineConfig& checked(const DiarizerTimelineConfig& config) {
    // Zero slots would divide by zero on every step; a negative window has no meaning.
    if (config.numSpeakers < 1) {
        throw std::invalid_argument("A diarizer timeline needs at least one speaker slot.");
    }
    // An unset limit passes and means no trimming; 0 passes too and means that no finalized rows
    // are kept.
    if (config.maxStoredFrames && *config.maxStoredFrames < 0) {
        throw std::invalid_argument("A diarizer timeline cannot keep a negative frame count.");
    }
    return config;
}

} // namespace

// config_ is declared before scratches_ in the class, so the count read here has already been
// checked. Keep that declaration order.
DiarizerTimeline::DiarizerTimeline(DiarizerTimelineConfig config)
    : config_(checked(config)), scratches_(static_cast<std::size_t>(config_.numSpeakers)) {}

DiarizerTimeline::DiarizerTimeline(const Snapshot& snapshot, DiarizerTimelineConfig config)
    : DiarizerTimeline(std::move(config)) {
    // Comes before any copying, since later steps index scratches_ by slot without a bounds check
    // of their own.
    checkScratches(snapshot);
    finalizedPredictions_ = snapshot.finalizedPredictions;
    tentativePredictions_ = snapshot.tentativePredictions;
    scratches_ = snapshot.scratches;
    finalizedCursorFrame_ = snapshot.numFinalizedFrames;
    if (config_.storeSegments) {
        for (const auto& [slot, entry] : snapshot.speakers) {
            speakers_[slot] = std::make_shared<DiarizerSpeaker>(entry);
        }
    }
}

DiarizerTimeline::DiarizerTimeline(const ConfiguredSnapshot& snapshot)
    : DiarizerTimeline(snapshot.snapshot, snapshot.config) {}

std::shared_ptr<DiarizerTimeline>
DiarizerTimeline::fromPredictions(std::vector<float> finalizedPredictions,
                                  std::vector<float> tentativePredictions,
                                  DiarizerTimelineConfig config, bool isComplete) {
    // Nothing else can see the new timeline yet. The update from rebuild is dropped, so its
    // segments remain reachable only through the speakers, and only when the config stores
    // segments.
    auto timeline = std::make_shared<DiarizerTimeline>(std::move(config));
    (void)timeline->rebuild(std::move(finalizedPredictions), std::move(tentativePredictions), false,
                            isComplete);
    return timeline;
}

std::shared_ptr<DiarizerTimeline>
DiarizerTimeline::fromAllPredictions(std::vector<float> allPredictions,
                                     DiarizerTimelineConfig config, bool isComplete) {
    return fromPredictions(std::move(allPredictions), {}, std::move(config), isComplete);
}

std::vector<float> DiarizerTimeline::finalizedPredictions() const {
    std::scoped_lock guard(lock_);
    return finalizedPredictions_;
}

std::vector<float> DiarizerTimeline::tentativePredictions() const {
    std::scoped_lock guard(lock_);
    return tentativePredictions_;
}

std::int64_t DiarizerTimeline::numFinalizedFrames() const {
    std::scoped_lock guard(lock_);
    return finalizedCursorFrame_;
}

std::int64_t DiarizerTimeline::numTentativeFrames() const {
    std::scoped_lock guard(lock_);
    // The division is exact for matrices that went through validatePredictions, which rejects
    // partial rows.
    return static_cast<std::int64_t>(tentativePredictions_.size()) / config_.numSpeakers;
}

std::int64_t DiarizerTimeline::numFrames() const {
    std::scoped_lock guard(lock_);
    // Both parts are read under one lock, so an update cannot slip in between them. Calling the
    // two getters from here would lock the non-recursive mutex twice.
    return finalizedCursorFrame_ +
           static_cast<std::int64_t>(tentativePredictions_.size()) / config_.numSpeakers;
}

std::map<int, std::shared_ptr<DiarizerSpeaker>> DiarizerTimeline::speakers() const {
    std::scoped_lock guard(lock_);
    return speakers_;
}

bool DiarizerTimeline::hasSegments() const {
    std::scoped_lock guard(lock_);
    for (const auto& [slot, speaker] : speakers_) {
        if (speaker->hasSegments()) {
            return true;
        }
    }
    return false;
}

float DiarizerTimeline::finalizedDuration() const {
    // No guard here: config_ is const, and numFinalizedFrames takes the lock itself. Holding it
    // already would deadlock. The other two durations work the same way.
    return config_.frameDurationSeconds * static_cast<float>(numFinalizedFrames());
}

float DiarizerTimeline::tentativeDuration() const {
    return config_.frameDurationSeconds * static_cast<float>(numTentativeFrames());
}

float DiarizerTimeline::duration() const {
    return config_.frameDurationSeconds * static_cast<float>(numFrames());
}

float DiarizerTimeline::probability(int speaker, std::int64_t frame) const {
    std::scoped_lock guard(lock_);
    const int n = config_.numSpeakers;
    const auto retained = static_cast<std::int64_t>(finalizedPredictions_.size()) / n;
    // Maps an absolute frame to a row of the retained window, whose last row is frame
    // finalizedCursorFrame_ - 1. With the cursor at 100 and 30 rows retained, frame 70 is row 0,
    // frame 99 is row 29, and frame 69 gives -1 and so NaN.
    const std::int64_t row = frame - finalizedCursorFrame_ + retained;
    // Frames older than the retained window are gone, not an index before the matrix.
    if (speaker < 0 || speaker >= n || frame >= finalizedCursorFrame_ || row < 0) {
        return std::nanf("");
    }
    return finalizedPredictions_[static_cast<std::size_t>(row * n + speaker)];
}

float DiarizerTimeline::tentativeProbability(int speaker, std::int64_t frame) const {
    std::scoped_lock guard(lock_);
    const int n = config_.numSpeakers;
    // Tentative rows start right at the cursor, so with the cursor at 100 frame 100 is row 0.
    const std::int64_t row = frame - finalizedCursorFrame_;
    const auto frames = static_cast<std::int64_t>(tentativePredictions_.size()) / n;
    if (speaker < 0 || speaker >= n || row < 0 || row >= frames) {
        return std::nanf("");
    }
    return tentativePredictions_[static_cast<std::size_t>(row * n + speaker)];
}

DiarizerTimelineUpdate DiarizerTimeline::addPredictions(std::vector<float> finalizedPredictions,
                                                        std::vector<float> tentativePredictions) {
    std::scoped_lock guard(lock_);
    const int n = config_.numSpeakers;
    // The counts are taken before the vectors are moved away. A partial row is rounded off here,
    // but addChunkUnlocked then rejects the matrix: 10 values for 4 slots count as 2 frames and
    // throw.
    const auto finalizedFrames = static_cast<std::int64_t>(finalizedPredictions.size()) / n;
    const auto tentativeFrames = static_cast<std::int64_t>(tentativePredictions.size()) / n;
    return addChunkUnlocked(DiarizerChunkResult(finalizedCursorFrame_,
                                                std::move(finalizedPredictions), finalizedFrames,
                                                std::move(tentativePredictions), tentativeFrames));
}

DiarizerTimelineUpdate DiarizerTimeline::addChunk(const DiarizerChunkResult& chunk) {
    std::scoped_lock guard(lock_);
    return addChunkUnlocked(chunk);
}

DiarizerTimelineUpdate DiarizerTimeline::addChunkUnlocked(const DiarizerChunkResult& chunk) {
    // Has to stay first, so that a misaligned matrix throws while the timeline is still unchanged.
    validatePredictions(chunk.finalizedPredictions, chunk.tentativePredictions);
    // An unset limit compares unequal to 0, so unlimited storage takes this branch as well.
    // Trimming at this point does not affect the segments, which are built from the chunk and not
    // from the stored rows.
    if (config_.maxStoredFrames != 0) {
        finalizedPredictions_.insert(finalizedPredictions_.end(),
                                     chunk.finalizedPredictions.begin(),
                                     chunk.finalizedPredictions.end());
        trimFinalizedPredictions();
    }
    tentativePredictions_ = chunk.tentativePredictions;
    // Old tentative segments go before the builder runs, because emit appends the new ones to the
    // same speakers.
    for (const auto& [slot, speaker] : speakers_) {
        speaker->clearTentative(true);
    }
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
    buildSegments(chunk.finalizedPredictions, true, finalizedSegments, tentativeSegments);
    // Moves only between the two passes. With the cursor at 100 and 10 finalized rows, the first
    // pass covers frames 100 to 109 and the tentative pass starts at 110.
    finalizedCursorFrame_ +=
        static_cast<std::int64_t>(chunk.finalizedPredictions.size()) / config_.numSpeakers;
    buildSegments(chunk.tentativePredictions, false, finalizedSegments, tentativeSegments);
    return DiarizerTimelineUpdate{std::move(finalizedSegments), std::move(tentativeSegments),
                                  chunk};
}

void DiarizerTimeline::finalize() {
    std::scoped_lock guard(lock_);
    finalizeUnlocked();
}

void DiarizerTimeline::finalizeUnlocked() {
    finalizedPredictions_.insert(finalizedPredictions_.end(), tentativePredictions_.begin(),
                                 tentativePredictions_.end());
    // Must precede the clear below, which would leave a row count of 0 and the cursor behind the
    // stored rows.
    finalizedCursorFrame_ +=
        static_cast<std::int64_t>(tentativePredictions_.size()) / config_.numSpeakers;
    tentativePredictions_.clear();
    for (const auto& [slot, speaker] : speakers_) {
        speaker->finalize();
    }
    // With a window of 0 nothing is kept, as in every step.
    trimFinalizedPredictions();
}

void DiarizerTimeline::reset(bool keepingSpeakers) {
    std::scoped_lock guard(lock_);
    resetUnlocked(keepingSpeakers);
}

void DiarizerTimeline::resetUnlocked(bool keepingSpeakers) {
    finalizedPredictions_.clear();
    tentativePredictions_.clear();
    finalizedCursorFrame_ = 0;
    // Keeps exactly one entry per slot, as buildSegments and upsertSpeaker index this vector
    // directly.
    scratches_.assign(static_cast<std::size_t>(config_.numSpeakers), SegmentScratch{});
    if (keepingSpeakers) {
        for (const auto& [slot, speaker] : speakers_) {
            speaker->reset();
        }
    } else {
        // Only the map's references are dropped; a caller that still holds a speaker pointer keeps
        // that object alive.
        speakers_.clear();
    }
}

void DiarizerTimeline::resetKeepingSpeakersWhere(
    const std::function<bool(const DiarizerSpeaker&)>& predicate) {
    std::scoped_lock guard(lock_);
    // Each speaker is reset before the predicate sees it, so a predicate cannot choose by the
    // segments a speaker had before.
    resetUnlocked(true);
    std::erase_if(speakers_, [&](const auto& entry) { return !predicate(*entry.second); });
}

DiarizerTimelineUpdate DiarizerTimeline::rebuild(std::vector<float> finalizedPredictions,
                                                 std::vector<float> tentativePredictions,
                                                 bool keepingSpeakers, bool isComplete) {
    std::scoped_lock guard(lock_);
    // Precedes the reset, so a rejected matrix leaves the old timeline intact.
    validatePredictions(finalizedPredictions, tentativePredictions);
    resetUnlocked(keepingSpeakers);
    // Copied rather than moved, because both matrices are still needed for the passes below and
    // for the returned update.
    finalizedPredictions_ = finalizedPredictions;
    tentativePredictions_ = tentativePredictions;
    std::vector<DiarizerSegment> finalizedSegments;
    std::vector<DiarizerSegment> tentativeSegments;
    buildSegments(finalizedPredictions, true, finalizedSegments, tentativeSegments);
    const int n = config_.numSpeakers;
    const auto finalizedFrames = static_cast<std::int64_t>(finalizedPredictions.size()) / n;
    const auto tentativeFrames = static_cast<std::int64_t>(tentativePredictions.size()) / n;
    // The reset put the cursor at 0, so the finalized pass numbered its rows from 0. The tentative
    // pass needs the cursor just past them.
    finalizedCursorFrame_ = finalizedFrames;
    buildSegments(tentativePredictions, false, finalizedSegments, tentativeSegments);
    // Completion happens after the tentative pass, so that held segments and open runs have
    // reached the speakers as tentative ones before these are finalized. finalizeUnlocked also
    // trims, hence the separate branch.
    if (isComplete) {
        finalizeUnlocked();
    } else {
        trimFinalizedPredictions();
    }
    return DiarizerTimelineUpdate{
        std::move(finalizedSegments), std::move(tentativeSegments),
        DiarizerChunkResult(0, std::move(finalizedPredictions), finalizedFrames,
                            std::move(tentativePredictions), tentativeFrames)};
}

DiarizerTimeline::Snapshot DiarizerTimeline::takeSnapshot() const {
    std::scoped_lock guard(lock_);
    Snapshot snapshot{.finalizedPredictions = finalizedPredictions_,
                      .tentativePredictions = tentativePredictions_,
                      .numFinalizedFrames = finalizedCursorFrame_,
                      .scratches = scratches_};
    // The timeline's lock is still held, so no update can fall between the copied matrices and the
    // speaker states.
    for (const auto& [slot, speaker] : speakers_) {
        snapshot.speakers.emplace(slot, speaker->takeSnapshot());
    }
    return snapshot;
}

void DiarizerTimeline::rollback(const Snapshot& snapshot, bool keepingSpeakers) {
    std::scoped_lock guard(lock_);
    // Throws before the first assignment, which is what leaves the timeline unchanged on a
    // mismatch.
    checkScratches(snapshot);
    finalizedPredictions_ = snapshot.finalizedPredictions;
    tentativePredictions_ = snapshot.tentativePredictions;
    finalizedCursorFrame_ = snapshot.numFinalizedFrames;
    scratches_ = snapshot.scratches;
    for (const auto& [slot, entry] : snapshot.speakers) {
        if (const auto found = speakers_.find(slot); found != speakers_.end()) {
            found->second->rollback(entry, keepingSpeakers);
        }
    }
    if (!keepingSpeakers) {
        std::erase_if(speakers_,
                      [&](const auto& entry) { return !snapshot.speakers.contains(entry.first); });
    }
}

// An explicit index is returned even when its slot is occupied, and the callers then rename or
// replace the speaker there. Without one the lowest gap wins: with slots 0 and 2 taken, the result
// is 1. Expects the lock to be held.
std::optional<int> DiarizerTimeline::chooseSlot(std::optional<int> atIndex) const {
    if (atIndex) {
        if (*atIndex < 0 || *atIndex >= config_.numSpeakers) {
            return std::nullopt;
        }
        return atIndex;
    }
    for (int slot = 0; slot < config_.numSpeakers; ++slot) {
        if (!speakers_.contains(slot)) {
            return slot;
        }
    }
    return std::nullopt;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::upsertSpeaker(std::optional<std::string> name,
                                                                 std::optional<int> atIndex) {
    std::scoped_lock guard(lock_);
    const auto slot = chooseSlot(atIndex);
    if (!slot) {
        return nullptr;
    }
    if (const auto found = speakers_.find(*slot); found != speakers_.end()) {
        // The existing object stays in place with its segments; passing no name hands that empty
        // optional to rename.
        found->second->rename(std::move(name));
        return found->second;
    }
    auto speaker = std::make_shared<DiarizerSpeaker>(Uuid::random(), *slot, std::move(name));
    speakers_.emplace(*slot, speaker);
    return speaker;
}

std::shared_ptr<DiarizerSpeaker>
DiarizerTimeline::upsertSpeaker(std::shared_ptr<DiarizerSpeaker> speaker,
                                std::optional<int> atIndex, bool transferCurrentSegment) {
    std::scoped_lock guard(lock_);
    // A null speaker takes the same exit as an unavailable slot, before any state is touched.
    const auto slot = speaker ? chooseSlot(atIndex) : std::nullopt;
    if (!slot) {
        return nullptr;
    }
    auto& scratch = scratches_[static_cast<std::size_t>(*slot)];
    if (transferCurrentSegment) {
        const auto old = speakers_.find(*slot);
        // Only a run still open in the finalized frames has something to hand over. The pointer
        // comparison stops a speaker that is put back into its own slot from popping and
        // re-appending its segment.
        if (scratch.speaking && old != speakers_.end() && old->second != speaker) {
            const std::int64_t runStart = scratch.startFrame;
            // A last segment that starts before the current run is finished speech and stays with
            // the old speaker. With a run start of 50, a segment from 50 moves and one from 30
            // does not.
            if (auto segment = old->second->popLastIf(
                    [&](const DiarizerSegment& last) { return last.startFrame >= runStart; })) {
                speaker->append(std::move(*segment));
            }
        }
    } else {
        // Forgets the open run and any held segment, so the new speaker starts clean and needs a
        // fresh onset.
        scratch = SegmentScratch{};
    }
    speakers_[*slot] = speaker;
    speaker->reassign(*slot);
    return speaker;
}

std::shared_ptr<DiarizerSpeaker> DiarizerTimeline::removeSpeaker(int atIndex,
                                                                 bool clearCurrentSegment) {
    std::scoped_lock guard(lock_);
    if (atIndex < 0 || atIndex >= config_.numSpeakers) {
        return nullptr;
    }
    // Happens even when the slot has no speaker. If the state is kept, a later segment from it
    // makes emit create a new speaker in this slot, provided segments are stored.
    if (clearCurrentSegment) {
        scratches_[static_cast<std::size_t>(atIndex)] = SegmentScratch{};
    }
    const auto found = speakers_.find(atIndex);
    if (found == speakers_.end()) {
        return nullptr;
    }
    auto speaker = found->second;
    speakers_.erase(found);
    return speaker;
}

// Builds one segment from a slot's state, adds it to the speaker if segments are stored, and
// appends it to out in either case. The state itself is not changed, so the caller must clear it
// where the segment must not come out again.
void DiarizerTimeline::emit(int slot, const SegmentScratch& scratch, bool isFinalized,
                            std::vector<DiarizerSegment>& out) {
    // Mean activity over the frames counted as active; padding and bridged gaps add nothing to
    // either number.
    const float activity = scratch.activeFrameCount < 1
                               ? 0.0F
                               : scratch.activitySum / static_cast<float>(scratch.activeFrameCount);
    DiarizerSegment segment(slot, scratch.startFrame, scratch.endFrame, isFinalized,
                            config_.frameDurationSeconds, activity);
    if (config_.storeSegments) {
        auto& speaker = speakers_[slot];
        // The lookup above inserts a null pointer for a new slot, which must be filled before use.
        if (!speaker) {
            speaker = std::make_shared<DiarizerSpeaker>(Uuid::random(), slot, std::nullopt);
        }
        if (isFinalized) {
            speaker->appendFinalized(segment);
        } else {
            speaker->appendTentative(segment);
        }
    }
    out.push_back(std::move(segment));
}

// Runs the state machine of each slot over the matrix, numbering rows from finalizedCursorFrame_.
// The finalized pass saves the state for the next chunk; the tentative pass discards it after
// flushing what is still held or open.
void DiarizerTimeline::buildSegments(std::span<const float> matrix, bool isFinalized,
                                     std::vector<DiarizerSegment>& finalizedSegments,
                                     std::vector<DiarizerSegment>& tentativeSegments) {
    // The tentative pass always runs, to flush held segments and open runs.
    if (matrix.empty() && isFinalized) {
        return;
    }
    const int n = config_.numSpeakers;
    const auto frames = static_cast<std::int64_t>(matrix.size()) / n;
    const std::int64_t first = finalizedCursorFrame_;
    const std::int64_t end = first + frames;
    // Both pads are part of a run's padded length, so comparing with this sum tests the bare run
    // against minFramesOn. With pads 1 and 2 and a minimum of 5, a run over frames 10 to 14 spans
    // 9 to 17, which is 8 and just passes.
    const std::int64_t minSpan =
        config_.onsetPadFrames + config_.offsetPadFrames + config_.minFramesOn;
    // A held segment that ends before this frame can no longer merge with a run from a later
    // chunk. With end 100, minFramesOff 4 and pads of 1, the bound is 94: a segment ending at 93
    // merges with starts up to 97, but the next possible start is 99.
    const std::int64_t bound =
        end - config_.minFramesOff - config_.onsetPadFrames - config_.offsetPadFrames;
    auto& out = isFinalized ? finalizedSegments : tentativeSegments;

    for (int slot = 0; slot < n; ++slot) {
        // The tentative pass works on a copy that is thrown away, so the stored state never
        // sees tentative frames.
        SegmentScratch s = scratches_[static_cast<std::size_t>(slot)];
        for (std::int64_t i = 0; i < frames; ++i) {
            const std::int64_t frame = first + i;
            const float value = matrix[static_cast<std::size_t>(i * n + slot)];
            if (!s.speaking) {
                if (!(value > config_.onsetThreshold)) {
                    continue; // NaN is never an onset
                }
                // The run is tracked in the unmerged fields until it closes, so that a run that
                // proves too short can be dropped without touching the held segment's sums.
                s.unmergedStartFrame = frame - config_.onsetPadFrames;
                s.unmergedActivitySum = evaluationFunction(config_.activityType, value);
                s.unmergedActiveFrameCount = 1;
                s.speaking = true;
                if (s.hasSegment) {
                    // The gap is measured between padded edges. With an end of 20 and minFramesOff
                    // 5, a run starting at 25 merges and keeps the old startFrame, while one
                    // starting at 26 sends the held segment out first.
                    if (s.endFrame + config_.minFramesOff < s.unmergedStartFrame) {
                        emit(slot, s, isFinalized, out);
                        s.startFrame = s.unmergedStartFrame;
                        s.activitySum = 0;
                        s.activeFrameCount = 0;
                    }
                    s.hasSegment = false;
                } else {
                    s.startFrame = s.unmergedStartFrame;
                }
            } else if (value >= config_.offsetThreshold) {
                // Uses the offset threshold, so a run survives dips that could not have started it
                // when that threshold is the lower one. With onset 0.5 and offset 0.4, a value of
                // 0.45 continues a run but never opens one.
                s.unmergedActivitySum += evaluationFunction(config_.activityType, value);
                s.unmergedActiveFrameCount += 1;
            } else {
                // Below the offset threshold, or NaN.
                s.speaking = false;
                // The end is exclusive: frame is the first inactive one.
                const std::int64_t runEnd = frame + config_.offsetPadFrames;
                if (runEnd >= s.unmergedStartFrame + minSpan) {
                    s.endFrame = runEnd;
                    s.activitySum += s.unmergedActivitySum;
                    s.activeFrameCount += s.unmergedActiveFrameCount;
                    s.hasSegment = true;
                } else {
                    // The run was too short, so its activity is dropped. If it had been joined to
                    // a held segment, startFrame and endFrame still describe that one and it is
                    // held again: 10 to 20 survives a stray blip at 23. Otherwise startFrame lies
                    // after any older endFrame and the test fails.
                    s.hasSegment = s.startFrame != SegmentScratch::unset &&
                                   s.endFrame != SegmentScratch::unset &&
                                   s.startFrame + minSpan <= s.endFrame;
                }
            }
        }

        if (isFinalized) {
            // A segment that might still merge stays in the state and is looked at again with the
            // next finalized chunk.
            if (s.hasSegment && s.endFrame < bound) {
                emit(slot, s, true, out);
                s.hasSegment = false;
                s.activitySum = 0;
                s.activeFrameCount = 0;
            }
            scratches_[static_cast<std::size_t>(slot)] = s;
            continue;
        }
        if (s.hasSegment) {
            emit(slot, s, false, out);
        }
        if (s.speaking) {
            // Treats the open run as if it ended with the last known frame. With no tentative
            // rows, end equals the cursor, so a run left open by the finalized frames still shows
            // up.
            const std::int64_t runEnd = end + config_.offsetPadFrames;
            if (runEnd >= s.startFrame + minSpan) {
                // Passing only the outer test means that the open run is too short but is joined
                // to an earlier segment. That segment is then emitted with its old end and
                // activity.
                if (runEnd >= s.unmergedStartFrame + minSpan) {
                    s.endFrame = runEnd;
                    s.activitySum += s.unmergedActivitySum;
                    s.activeFrameCount += s.unmergedActiveFrameCount;
                }
                emit(slot, s, false, out);
            }
        }
    }
}

void DiarizerTimeline::trimFinalizedPredictions() {
    if (!config_.maxStoredFrames) {
        return;
    }
    // Whole rows are kept, so the matrix stays aligned. With 2 frames and 4 slots, 8 values
    // remain: of 12 values the oldest 4 go.
    const auto keep = static_cast<std::size_t>(*config_.maxStoredFrames) *
                      static_cast<std::size_t>(config_.numSpeakers);
    if (finalizedPredictions_.size() > keep) {
        finalizedPredictions_.erase(
            finalizedPredictions_.begin(),
            finalizedPredictions_.begin() +
                static_cast<std::ptrdiff_t>(finalizedPredictions_.size() - keep));
    }
}

void DiarizerTimeline::validatePredictions(std::span<const float> finalized,
                                           std::span<const float> tentative) const {
    const auto n = static_cast<std::size_t>(config_.numSpeakers);
    // Empty matrices pass, as 0 is a multiple of any count; n is at least 1 because the
    // constructor checked it.
    if (finalized.size() % n != 0) {
        throw DiarizerTimelineError(DiarizerTimelineError::Kind::misalignedFinalizedPredictions,
                                    finalized.size(), config_.numSpeakers);
    }
    if (tentative.size() % n != 0) {
        throw DiarizerTimelineError(DiarizerTimelineError::Kind::misalignedTentativePredictions,
                                    tentative.size(), config_.numSpeakers);
    }
}

void DiarizerTimeline::checkScratches(const Snapshot& snapshot) const {
    // Every step indexes the builder state by slot.
    if (snapshot.scratches.size() != static_cast<std::size_t>(config_.numSpeakers)) {
        throw std::invalid_argument(
            "The snapshot's builder state has " + std::to_string(snapshot.scratches.size()) +
            " slots, the timeline " + std::to_string(config_.numSpeakers) + ".");
    }
}

} // namespace pelnor::speech
