/*
 * Works back from each buffer's arrival time to the time of its first sample, and records an
 * anchor when the newest one no longer predicts that time. date() then picks an anchor and adds
 * the length of the samples between. The running count moves only after the anchor is stored, so
 * an anchor carries the index of its buffer's first sample.
 */
#include "audio/SampleClock.h"

#include <cstdlib>

namespace corvela {

namespace {

using namespace std::chrono_literals;

// One sample lasts exactly 62,500 ns at 16 kHz, so sample spans convert without rounding.
std::chrono::nanoseconds samplesToDuration(std::int64_t samples) {
    return std::chrono::nanoseconds(samples * (1'000'000'000 / SampleClock::kSampleRate));
}

} // namespace

void SampleClock::advance(std::int64_t count, Time arrivedAt) {
    if (count < 1) {
        return;
    }
    std::lock_guard lock(mutex_);
    const Time start =
        arrivedAt - std::chrono::duration_cast<Time::duration>(samplesToDuration(count));
    // The gap needs a test of its own because earlier negative drift can hide it: at -0.4 s of
    // drift, a pause of 0.8 s leaves only 0.4 s, under the drift limit.
    bool opens = anchors_.empty() || !lastEnd_ || start - *lastEnd_ >= 750ms;
    if (!opens) {
        const Anchor& newest = anchors_.back();
        const Time predicted = newest.date + std::chrono::duration_cast<Time::duration>(
                                                 samplesToDuration(cursor_ - newest.sample));
        const auto drift = start - predicted;
        opens = drift >= 500ms || drift <= -500ms;
    }
    if (opens) {
        // Makes room before the push: with 256 anchors one goes, 255 stay and the new one makes
        // 256 again. Times before the oldest remaining anchor are then extrapolated from it.
        if (anchors_.size() >= kMaxAnchors) {
            anchors_.erase(anchors_.begin(),
                           anchors_.begin() +
                               static_cast<std::ptrdiff_t>(anchors_.size() - kMaxAnchors + 1));
        }
        anchors_.push_back({cursor_, start});
    }
    if (__builtin_add_overflow(cursor_, count, &cursor_)) {
        std::abort();
    }
    lastEnd_ = arrivedAt;
}

std::optional<SampleClock::Time> SampleClock::date(std::int64_t atSample) const {
    std::lock_guard lock(mutex_);
    if (anchors_.empty()) {
        return std::nullopt;
    }
    const Anchor* base = &anchors_.front();
    for (auto it = anchors_.rbegin(); it != anchors_.rend(); ++it) {
        if (it->sample <= atSample) {
            base = &*it;
            break;
        }
    }
    return base->date +
           std::chrono::duration_cast<Time::duration>(samplesToDuration(atSample - base->sample));
}

std::int64_t SampleClock::cursor() const {
    std::lock_guard lock(mutex_);
    return cursor_;
}

std::vector<SampleClock::Anchor> SampleClock::anchors() const {
    std::lock_guard lock(mutex_);
    return anchors_;
}

} // namespace corvela
