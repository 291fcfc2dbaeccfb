#pragma once

#include "hub/models/SortformerConfig.h"

#include <optional>
#include <vector>

namespace pelnor::speech {

// What the Sortformer network has heard before the current chunk: the FIFO of the most recent
// pre-encoder frames and the compressed speaker cache of older ones, each frame-major with
// preEncoderDims values per frame, with their speaker probabilities (numSpeakers per frame).
// A plain value owned by the diarizer.
struct SortformerStreamingState {
    std::vector<float> spkcache;
    int spkcacheLength = 0;
    std::optional<std::vector<float>> spkcachePreds; // absent until the cache first overflows
    std::vector<float> fifo;
    int fifoLength = 0;
    std::optional<std::vector<float>> fifoPreds; // absent until the first chunk
    std::vector<float> meanSilenceEmbedding;     // running mean of the silent frames
    int silenceFrameCount = 0;

    SortformerStreamingState() = default;
    explicit SortformerStreamingState(const SortformerConfig& config);

    // Empties everything, the silence profile included.
    void cleanup();
};

} // namespace pelnor::speech
