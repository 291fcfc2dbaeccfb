#pragma once

#include <vector>

namespace pelnor::speech {

// The speaker probabilities of one chunk's valid frames at 10 ms resolution, frame-major
// (speaker s of frame t at t × numSpeakers + s). A plain value.
struct Nemotron3ChunkResult {
    std::vector<float> probabilities;
    int frameCount = 0;
    int numSpeakers = 0;
};

} // namespace pelnor::speech
