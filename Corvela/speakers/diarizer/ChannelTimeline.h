#pragma once

#include "speakers/voices/SpeakerSplitter.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace corvela {

// How much of the recent sound came from the microphone and how much from the system
// audio, each mixed chunk's energies stamped with the speaker diarizer's sample position, so
// that a finished caption line can be given the channel it was heard on.
//
// Shared by the capture's IO thread (record) and the main thread (channel, reset): every
// access is under one short lock, and no other lock is taken while it is held.
class ChannelTimeline {
public:
    ChannelTimeline();

    // Appends one measurement: the sums of squares of a chunk's microphone and system-audio
    // samples at diarizer sample position `position`. Once 4,096 entries are held, every
    // record drops what lies more than 150 s (2,400,000 samples) behind it.
    void record(std::int64_t position, float microphone, float system);

    // The channel of the samples after `from` up to and including `to`: the microphone for
    // a share of 0.9 or more of the energy, the system audio for 0.5 or less, nullopt in
    // between, with fewer than 3 measurements or with no energy.
    [[nodiscard]] std::optional<SpeakerSplitter::Channel> channel(std::int64_t from,
                                                                  std::int64_t to) const;

    // Forgets every measurement.
    void reset();

private:
    struct Entry {
        std::int64_t position = 0;
        float microphone = 0;
        float system = 0;
    };

    mutable std::mutex lock_;
    std::vector<Entry> entries_;
};

} // namespace corvela
