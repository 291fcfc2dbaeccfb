#pragma once

namespace corvela {

// Where a piece of a result lies in the audio: seconds from the first sample the analyzer
// was given.
struct AudioTimeRange {
    double start = 0;
    double end = 0;

    bool operator==(const AudioTimeRange&) const = default;
};

} // namespace corvela
