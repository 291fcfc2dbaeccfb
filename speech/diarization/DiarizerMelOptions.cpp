/*
 * Fills in the one set of mel options that the diarizers share.
 */
#include "diarization/DiarizerMelOptions.h"

namespace pelnor::speech {

AudioMelSpectrogram::Options diarizerMelOptions() {
    AudioMelSpectrogram::Options options;
    options.sampleRate = 16000;
    options.nFFT = 512;
    options.hopLength = 160;
    options.winLength = 400;
    options.windowPeriodic = false;
    options.nMels = 128;
    options.preemph = 0.97F;
    // Added to the energy before the logarithm, so pure silence gives about -16.6, not minus
    // infinity.
    options.logFloor = 5.9604645e-8F; // 2^-24
    options.logFloorMode = AudioMelSpectrogram::LogFloorMode::additive;
    options.padTo = 1;
    return options;
}

} // namespace pelnor::speech
