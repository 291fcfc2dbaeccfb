#pragma once

#include <cstdint>

namespace corvela {

// A stretch of a caption line given to one speaker: 16 kHz sample positions of the live
// diarizer, end exclusive, and the speaker number (slot number plus the stream's base).
struct SpeakerDiarizerSegment {
    std::int64_t start = 0;
    std::int64_t end = 0;
    int speaker = 0;

    bool operator==(const SpeakerDiarizerSegment&) const = default;
};

} // namespace corvela
