/*
 * Keeps the latest kCapacity samples, addressed by their absolute position in the stream: cursor_
 * is the position after the newest sample, and a position modulo the capacity is its place in the
 * ring.
 */
#include "speakers/diarizer/SpeakerAudioRing.h"

#include <algorithm>

namespace corvela {

SpeakerAudioRing::SpeakerAudioRing() : ring_(static_cast<std::size_t>(kCapacity), 0.0F) {}

void SpeakerAudioRing::push(std::span<const float> samples) {
    // Only the last capacity's worth can survive a push longer than the ring.
    if (static_cast<std::int64_t>(samples.size()) > kCapacity) {
        const auto skipped = static_cast<std::int64_t>(samples.size()) - kCapacity;
        // The cursor still moves past the dropped samples, so the positions of those kept stay
        // true.
        cursor_ += skipped;
        samples = samples.subspan(static_cast<std::size_t>(skipped));
    }
    std::size_t done = 0;
    while (done < samples.size()) {
        const auto at = static_cast<std::size_t>(cursor_ % kCapacity);
        // A run stops at the ring's end and the rest goes to the front: with room for 10 and the
        // cursor at 8, 5 samples are written as 2 and then 3.
        const auto run = std::min(samples.size() - done, ring_.size() - at);
        std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(done), run,
                    ring_.begin() + static_cast<std::ptrdiff_t>(at));
        done += run;
        cursor_ += static_cast<std::int64_t>(run);
    }
    base_ = std::max(base_, cursor_ - kCapacity);
}

std::int64_t SpeakerAudioRing::oldest() const {
    return std::max(base_, cursor_ - kCapacity);
}

std::vector<float> SpeakerAudioRing::read(std::int64_t from, std::int64_t to) const {
    // A range reaching outside what is held is cut, so the result may start later than from or be
    // empty.
    const auto lo = std::max(from, oldest());
    const auto hi = std::min(to, cursor_);
    std::vector<float> out;
    if (lo < hi) {
        appendTo(out, lo, hi);
    }
    return out;
}

// Expects a range already cut to what is held; a position since overwritten would yield newer
// samples.
void SpeakerAudioRing::appendTo(std::vector<float>& out, std::int64_t from, std::int64_t to) const {
    out.reserve(out.size() + static_cast<std::size_t>(to - from));
    while (from < to) {
        const auto at = static_cast<std::size_t>(from % kCapacity);
        const auto run = std::min(static_cast<std::size_t>(to - from), ring_.size() - at);
        out.insert(out.end(), ring_.begin() + static_cast<std::ptrdiff_t>(at),
                   ring_.begin() + static_cast<std::ptrdiff_t>(at + run));
        from += static_cast<std::int64_t>(run);
    }
}

} // namespace corvela
