#pragma once

#include "diarization/Nemotron3Config.h"

#include <vector>

namespace pelnor::speech {

// The Nemotron 3 diarizer's memory between chunks: the FIFO of the newest encoder-frame
// embeddings and the speaker cache of older ones, each a fixed-size array (frames in use
// first, zeros after), with their speaker probabilities. A plain value owned by the diarizer.
struct Nemotron3StreamingState {
    std::vector<float> spkcache; // spkcacheLen × preEncoderDims
    int spkcacheLength = 0;
    std::vector<float> spkcachePreds; // spkcacheLen × numSpeakers
    bool spkcacheCompressed = false;
    std::vector<float> fifo; // fifoLen × preEncoderDims
    int fifoLength = 0;
    std::vector<float> fifoPreds; // fifoLen × numSpeakers

    explicit Nemotron3StreamingState(const Nemotron3Config& config);
};

} // namespace pelnor::speech
