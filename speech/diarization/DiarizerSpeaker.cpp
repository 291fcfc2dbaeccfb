/*
 * Keeps one speaker's name, slot and two segment lists behind a single mutex. New segments are
 * appended to the tentative or finalized list, and finalize() moves the tentative ones over.
 * Readers get copies, so what they hold does not change when the lists do. Two calls in a row are
 * not one atomic step; takeSnapshot() is the way to read name, slot and both lists from the same
 * moment.
 */
#include "diarization/DiarizerSpeaker.h"

namespace pelnor::speech {

namespace {

// Works on a bare list without locking, so the caller must hold the speaker's lock. The same goes
// for the two helpers after it.
float durationOf(const std::vector<DiarizerSegment>& segments) {
    float sum = 0;
    for (const auto& segment : segments) {
        sum += segment.duration();
    }
    return sum;
}

// Sums lengths, so frames covered by two overlapping segments count twice, and padding counts as
// speech.
std::int64_t framesOf(const std::vector<DiarizerSegment>& segments) {
    std::int64_t sum = 0;
    for (const auto& segment : segments) {
        sum += segment.length();
    }
    return sum;
}

// The empty check matters because back() and pop_back() on an empty vector are undefined.
std::optional<DiarizerSegment> popBack(std::vector<DiarizerSegment>& segments) {
    if (segments.empty()) {
        return std::nullopt;
    }
    DiarizerSegment last = std::move(segments.back());
    segments.pop_back();
    return last;
}

} // namespace

DiarizerSpeaker::DiarizerSpeaker(Uuid id, int index, std::optional<std::string> name)
    : id_(id), name_(std::move(name)), index_(index) {}

// Needs no lock, as no other thread can know the object yet. The speaker gets a new id, but the
// copied segments keep theirs.
DiarizerSpeaker::DiarizerSpeaker(const Snapshot& snapshot)
    : id_(Uuid::random()), name_(snapshot.name), index_(snapshot.index),
      finalizedSegments_(snapshot.finalizedSegments),
      tentativeSegments_(snapshot.tentativeSegments) {}

std::optional<std::string> DiarizerSpeaker::name() const {
    std::scoped_lock guard(lock_);
    return name_;
}

int DiarizerSpeaker::index() const {
    std::scoped_lock guard(lock_);
    return index_;
}

std::vector<DiarizerSegment> DiarizerSpeaker::finalizedSegments() const {
    std::scoped_lock guard(lock_);
    return finalizedSegments_;
}

std::vector<DiarizerSegment> DiarizerSpeaker::tentativeSegments() const {
    std::scoped_lock guard(lock_);
    return tentativeSegments_;
}

// Replaces the list as given: neither the order nor the isFinalized flags are checked.
void DiarizerSpeaker::setFinalizedSegments(std::vector<DiarizerSegment> segments) {
    std::scoped_lock guard(lock_);
    finalizedSegments_ = std::move(segments);
}

void DiarizerSpeaker::setTentativeSegments(std::vector<DiarizerSegment> segments) {
    std::scoped_lock guard(lock_);
    tentativeSegments_ = std::move(segments);
}

// Reads name_ directly, because calling name() would lock the non-recursive mutex a second time.
std::string DiarizerSpeaker::description() const {
    std::scoped_lock guard(lock_);
    return name_ ? *name_ : "Speaker " + std::to_string(index_);
}

bool DiarizerSpeaker::hasSegments() const {
    std::scoped_lock guard(lock_);
    return !finalizedSegments_.empty() || !tentativeSegments_.empty();
}

std::size_t DiarizerSpeaker::segmentCount() const {
    std::scoped_lock guard(lock_);
    return finalizedSegments_.size() + tentativeSegments_.size();
}

std::size_t DiarizerSpeaker::finalizedSegmentCount() const {
    std::scoped_lock guard(lock_);
    return finalizedSegments_.size();
}

std::size_t DiarizerSpeaker::tentativeSegmentCount() const {
    std::scoped_lock guard(lock_);
    return tentativeSegments_.size();
}

// Goes by list, not by time: a tentative segment wins even if a finalized one ends later.
std::optional<DiarizerSegment> DiarizerSpeaker::lastSegment() const {
    std::scoped_lock guard(lock_);
    if (!tentativeSegments_.empty()) {
        return tentativeSegments_.back();
    }
    if (!finalizedSegments_.empty()) {
        return finalizedSegments_.back();
    }
    return std::nullopt;
}

// Both sums are taken under one lock, so a finalize() on another thread cannot make a segment
// count twice or drop out.
float DiarizerSpeaker::speechDuration() const {
    std::scoped_lock guard(lock_);
    return durationOf(finalizedSegments_) + durationOf(tentativeSegments_);
}

float DiarizerSpeaker::finalizedSpeechDuration() const {
    std::scoped_lock guard(lock_);
    return durationOf(finalizedSegments_);
}

float DiarizerSpeaker::tentativeSpeechDuration() const {
    std::scoped_lock guard(lock_);
    return durationOf(tentativeSegments_);
}

std::int64_t DiarizerSpeaker::numSpeechFrames() const {
    std::scoped_lock guard(lock_);
    return framesOf(finalizedSegments_) + framesOf(tentativeSegments_);
}

std::int64_t DiarizerSpeaker::numFinalizedSpeechFrames() const {
    std::scoped_lock guard(lock_);
    return framesOf(finalizedSegments_);
}

std::int64_t DiarizerSpeaker::numTentativeSpeechFrames() const {
    std::scoped_lock guard(lock_);
    return framesOf(tentativeSegments_);
}

void DiarizerSpeaker::rename(std::optional<std::string> name) {
    std::scoped_lock guard(lock_);
    name_ = std::move(name);
}

void DiarizerSpeaker::reassign(int slot) {
    std::scoped_lock guard(lock_);
    index_ = slot;
}

// Tentative segments go to the end in their existing order, without sorting or merging: 2
// finalized and 1 tentative become 3 and 0. A second call changes nothing.
void DiarizerSpeaker::finalize() {
    std::scoped_lock guard(lock_);
    finalizedSegments_.insert(finalizedSegments_.end(), tentativeSegments_.begin(),
                              tentativeSegments_.end());
    tentativeSegments_.clear();
}

// Only the segments go; name, slot and id stay.
void DiarizerSpeaker::reset() {
    std::scoped_lock guard(lock_);
    finalizedSegments_.clear();
    tentativeSegments_.clear();
}

// The id is not part of a snapshot and stays as it is. Passing keepingName preserves a rename made
// after the snapshot was taken.
void DiarizerSpeaker::rollback(const Snapshot& snapshot, bool keepingName) {
    std::scoped_lock guard(lock_);
    if (!keepingName) {
        name_ = snapshot.name;
    }
    index_ = snapshot.index;
    finalizedSegments_ = snapshot.finalizedSegments;
    tentativeSegments_ = snapshot.tentativeSegments;
}

DiarizerSpeaker::Snapshot DiarizerSpeaker::takeSnapshot() const {
    std::scoped_lock guard(lock_);
    return Snapshot{name_, index_, finalizedSegments_, tentativeSegments_};
}

// clear() leaves the vector's storage in place for reuse; shrink_to_fit() is a request to release
// it.
void DiarizerSpeaker::clearTentative(bool keepingCapacity) {
    std::scoped_lock guard(lock_);
    tentativeSegments_.clear();
    if (!keepingCapacity) {
        tentativeSegments_.shrink_to_fit();
    }
}

// The list is chosen by the caller and the segment's flag is not consulted, unlike in append().
void DiarizerSpeaker::appendTentative(DiarizerSegment segment) {
    std::scoped_lock guard(lock_);
    tentativeSegments_.push_back(std::move(segment));
}

void DiarizerSpeaker::appendFinalized(DiarizerSegment segment) {
    std::scoped_lock guard(lock_);
    finalizedSegments_.push_back(std::move(segment));
}

void DiarizerSpeaker::append(DiarizerSegment segment) {
    std::scoped_lock guard(lock_);
    (segment.isFinalized ? finalizedSegments_ : tentativeSegments_).push_back(std::move(segment));
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastTentative() {
    std::scoped_lock guard(lock_);
    return popBack(tentativeSegments_);
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLastFinalized() {
    std::scoped_lock guard(lock_);
    return popBack(finalizedSegments_);
}

// Here the argument picks the list, and an empty one gives nothing without falling back to the
// other.
std::optional<DiarizerSegment> DiarizerSpeaker::popLast(bool fromFinalized) {
    std::scoped_lock guard(lock_);
    return popBack(fromFinalized ? finalizedSegments_ : tentativeSegments_);
}

// Picks the list that holds the last segment, or null when both are empty. The caller must hold
// the lock, and may use the pointer only while holding it. A list returned here is never empty, so
// back() is valid on it.
std::vector<DiarizerSegment>* DiarizerSpeaker::lastListLocked() {
    if (!tentativeSegments_.empty()) {
        return &tentativeSegments_;
    }
    if (!finalizedSegments_.empty()) {
        return &finalizedSegments_;
    }
    return nullptr;
}

std::optional<DiarizerSegment> DiarizerSpeaker::popLast() {
    std::scoped_lock guard(lock_);
    auto* list = lastListLocked();
    return list ? popBack(*list) : std::nullopt;
}

// Test and removal share one lock, so the segment removed is the very one the predicate saw. With
// separate lastSegment() and popLast() calls, another thread could append in between.
std::optional<DiarizerSegment>
DiarizerSpeaker::popLastIf(const std::function<bool(const DiarizerSegment&)>& predicate) {
    std::scoped_lock guard(lock_);
    auto* list = lastListLocked();
    // The null test comes first and short-circuits, so the predicate never runs without a segment.
    // If it refuses the last tentative segment, the finalized list is not tried.
    if (list == nullptr || !predicate(list->back())) {
        return std::nullopt;
    }
    return popBack(*list);
}

} // namespace pelnor::speech
