#pragma once

#include "hub/AudioMelSpectrogram.h"

namespace pelnor::speech {

// The Sortformer mel front end: 16 kHz, 512-point FFT, 160-sample hop, symmetric 400-sample
// Hann window, 128 bands from 0 to 8 kHz, pre-emphasis 0.97, ln(energy + 2^-24). Streamed and
// whole-recording runs share it, so both see the same frames.
AudioMelSpectrogram::Options sortformerMelOptions();

} // namespace pelnor::speech
