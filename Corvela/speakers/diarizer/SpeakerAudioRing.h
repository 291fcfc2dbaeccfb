#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvela {

// The live diarizer's last 120 s of 16 kHz audio. Positions count every sample pushed since
// construction and never go back; the ring holds the positions from oldest() up to cursor().
// Allocated once; not synchronised (the diarizer holds its lock around every call).
class SpeakerAudioRing {
public:
    static constexpr std::int64_t kCapacity = 1'920'000;

    SpeakerAudioRing();

    // Writes the samples at cursor() on, in place.
    void push(std::span<const float> samples);

    // The position of the next sample.
    std::int64_t cursor() const { return cursor_; }
    // The oldest position that may be read (raised by a new session).
    std::int64_t base() const { return base_; }
    // max(base(), cursor() − capacity): the oldest position still held.
    std::int64_t oldest() const;
    // Hides everything before the cursor.
    void hideBeforeCursor() { base_ = cursor_; }

    // The samples of [from, to), clipped to what is held; empty when nothing is.
    std::vector<float> read(std::int64_t from, std::int64_t to) const;
    // Appends the samples of [from, to) to `out`; the range must lie within what is held.
    void appendTo(std::vector<float>& out, std::int64_t from, std::int64_t to) const;

private:
    std::vector<float> ring_;
    std::int64_t cursor_ = 0;
    std::int64_t base_ = 0;
};

} // namespace corvela
