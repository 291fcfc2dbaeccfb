#pragma once

#include "hub/audio/AudioMelSpectrogram.h"

namespace pelnor::speech {

// The mel front end of the streaming diarizers (Sortformer and Nemotron 3): 16 kHz, 512-point
// FFT, 160-sample hop, symmetric 400-sample Hann window, 128 bands from 0 to 8 kHz,
// ln(energy + 2^-24), pre-emphasis 0.97. Streamed and whole-recording runs share it, so both
// see the same frames; a front end that applies the pre-emphasis itself sets it to 0.
AudioMelSpectrogram::Options diarizerMelOptions();

} // namespace pelnor::speech
