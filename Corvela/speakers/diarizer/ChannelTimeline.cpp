/*
 * Sums the stored microphone and system energies over a span of sample positions and names the
 * channel that carried it, with old entries pruned as new ones arrive.
 */
#include "speakers/diarizer/ChannelTimeline.h"

#include <algorithm>

namespace corvela {

namespace {

constexpr std::size_t pruneFrom = 4096;
constexpr std::int64_t keptSamples = 2'400'000;
constexpr int leastEntries = 3;
constexpr float leastEnergy = 0.000001f;

} // namespace

ChannelTimeline::ChannelTimeline() {
    // Room for the pruned list up front keeps allocations off the audio thread.
    entries_.reserve(2 * pruneFrom);
}

void ChannelTimeline::record(std::int64_t position, float microphone, float system) {
    std::lock_guard guard(lock_);
    const bool prune = entries_.size() >= pruneFrom;
    entries_.push_back(Entry{position, microphone, system});
    if (prune) {
        const std::int64_t oldest = position - keptSamples;
        std::erase_if(entries_, [oldest](const Entry& entry) { return entry.position < oldest; });
    }
}

std::optional<SpeakerSplitter::Channel> ChannelTimeline::channel(std::int64_t from,
                                                                 std::int64_t to) const {
    int count = 0;
    float microphone = 0;
    float system = 0;
    {
        std::lock_guard guard(lock_);
        for (const auto& entry : entries_) {
            // The start is excluded, so of two spans that meet at a position only the earlier one
            // counts the entry there.
            if (entry.position > from && entry.position <= to) {
                ++count;
                microphone += entry.microphone;
                system += entry.system;
            }
        }
    }
    const float total = microphone + system;
    if (count < leastEntries || !(total > leastEnergy)) {
        return std::nullopt;
    }
    // Energies of 3 and 1 give 0.75, which names no channel; 1 and 1 give 0.5, the system audio.
    // The check above keeps the divisor above zero.
    const float share = microphone / total;
    if (share >= 0.9f) {
        return SpeakerSplitter::Channel::microphone;
    }
    if (share <= 0.5f) {
        return SpeakerSplitter::Channel::system;
    }
    return std::nullopt;
}

void ChannelTimeline::reset() {
    std::lock_guard guard(lock_);
    // Clearing a vector keeps its capacity, so the room reserved at construction stays for the
    // next recording.
    entries_.clear();
}

} // namespace corvela
