/*
 * Prepares and empties the history that the updater extends after each inference.
 */
#include "diarization/SortformerStreamingState.h"

namespace pelnor::speech {

SortformerStreamingState::SortformerStreamingState(const SortformerConfig& config)
    : meanSilenceEmbedding(static_cast<std::size_t>(config.preEncoderDims), 0.0F) {
    // Room for a full cache plus one update period; this is a reservation and not a limit.
    spkcache.reserve(static_cast<std::size_t>(config.spkcacheLen + config.spkcacheUpdatePeriod) *
                     static_cast<std::size_t>(config.preEncoderDims));
    fifo.reserve(static_cast<std::size_t>(config.fifoLen + config.chunkLen) *
                 static_cast<std::size_t>(config.preEncoderDims));
}

// Lengths are reset with their buffers because the updater computes its offsets from them.
void SortformerStreamingState::cleanup() {
    spkcache.clear();
    spkcacheLength = 0;
    spkcachePreds.reset();
    fifo.clear();
    fifoLength = 0;
    fifoPreds.reset();
    meanSilenceEmbedding.clear();
    silenceFrameCount = 0;
}

} // namespace pelnor::speech
