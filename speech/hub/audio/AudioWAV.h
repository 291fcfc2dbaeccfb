#pragma once

#include <span>
#include <vector>

namespace pelnor::speech::AudioWAV {

// The bytes of a 16-bit PCM mono WAV file of `samples`, optionally scaled so that the loudest
// sample is ±1. A sample of 1 or more (or not a number) becomes 32767, anything else
// max(v, −1) × 32767 truncated. Throws std::invalid_argument for a rate whose double does not
// fit 32 bits.
std::vector<unsigned char> data(std::span<const float> samples, double sampleRate, bool normalize);

} // namespace pelnor::speech::AudioWAV
