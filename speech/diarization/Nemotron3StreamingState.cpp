/*
 * Allocates the arrays at full capacity and zeroed, so that the updater can write frames in place;
 * both lengths start at zero, so no frame counts as used.
 */
#include "diarization/Nemotron3StreamingState.h"

namespace pelnor::speech {

Nemotron3StreamingState::Nemotron3StreamingState(const Nemotron3Config& config)
    : spkcache(static_cast<std::size_t>(config.spkcacheLen * config.preEncoderDims), 0.0F),
      spkcachePreds(static_cast<std::size_t>(config.spkcacheLen * config.numSpeakers), 0.0F),
      fifo(static_cast<std::size_t>(config.fifoLen * config.preEncoderDims), 0.0F),
      fifoPreds(static_cast<std::size_t>(config.fifoLen * config.numSpeakers), 0.0F) {}

} // namespace pelnor::speech
