#pragma once

#include <vector>

namespace pelnor::speech {

// One Nemotron 3 model chunk of log-mel frames: `features` always holds chunkMelFrames ×
// melFeatures values, the `length` real frames first and zeros after; the offsets are the
// left and right context frames actually present.
struct Nemotron3MelChunk {
    std::vector<float> features;
    int length = 0;
    int leftOffset = 0;
    int rightOffset = 0;
};

} // namespace pelnor::speech
