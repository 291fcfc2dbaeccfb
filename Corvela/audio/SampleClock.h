#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace corvela {

// Maps positions in the stream of captured 16 kHz samples to wall-clock time. Every buffer
// that capture delivers is counted, so the running count is the common time base of the
// recognizers and the speaker diarizer. Audio does not flow evenly (pauses, rebuilds), so the
// clock keeps up to 256 anchors, each a sample count with the time of that sample, and adds
// one only where the stream and the wall clock part ways: a gap of 0.75 s or more since the
// last buffer, or a drift of 0.5 s or more from where the newest anchor puts the buffer.
//
// The controller owns one for the life of the application; it is never reset. advance() runs
// on the capture thread, the lookups on the main thread; every member holds the one mutex for
// its whole body, so a lookup sees all or none of an advance. Nothing fails or logs.
class SampleClock {
public:
    using Time = std::chrono::system_clock::time_point;

    static constexpr std::int64_t kSampleRate = 16'000;
    static constexpr std::size_t kMaxAnchors = 256;

    struct Anchor {
        std::int64_t sample = 0;
        Time date;

        bool operator==(const Anchor&) const = default;
    };

    // Counts a buffer of `count` samples handed over at `arrivedAt`, the time just after its
    // last sample. A count below 1 changes nothing. A running count past the range of a
    // signed 64-bit integer stops the program.
    void advance(std::int64_t count, Time arrivedAt);

    // The wall-clock time of sample `atSample`: from the newest anchor at or below it, else
    // extrapolated back from the oldest; none before the first buffer.
    [[nodiscard]] std::optional<Time> date(std::int64_t atSample) const;

    // Samples counted so far: the index that the first sample of the next buffer will have.
    [[nodiscard]] std::int64_t cursor() const;

    // The anchors, oldest first.
    [[nodiscard]] std::vector<Anchor> anchors() const;

private:
    mutable std::mutex mutex_;
    std::vector<Anchor> anchors_;
    std::int64_t cursor_ = 0;
    std::optional<Time> lastEnd_;
};

} // namespace corvela
