/*
 * Builds a complete WAV file in memory: a 44-byte header whose sizes follow from the sample count,
 * then one 16-bit value per sample. The put helpers append numbers low byte first, as RIFF
 * requires, whatever the machine's own byte order.
 */
#include "hub/audio/AudioWAV.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace pelnor::speech::AudioWAV {

namespace {

void put(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
    }
}

void put(std::vector<unsigned char>& out, const char* text) {
    out.insert(out.end(), text, text + 4);
}

} // namespace

std::vector<unsigned char> data(std::span<const float> samples, double sampleRate, bool normalize) {
    // The negated comparison also rejects NaN. The doubled rate is tested because the byte rate,
    // two bytes per sample, must fit the 32-bit field too.
    if (!(sampleRate >= 0) || sampleRate * 2 >= 4294967296.0) {
        throw std::invalid_argument("WAV sample rate out of range");
    }
    float scale = 1.0f;
    if (normalize) {
        float peak = 0.0f;
        for (float v : samples) {
            // A NaN sample leaves the peak as it was, since std::max keeps its first argument when
            // the comparison is false.
            peak = std::max(peak, std::fabs(v));
        }
        if (peak > 0.0f) {
            scale = 1.0f / peak;
        }
    }
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    const auto byteRate = static_cast<std::uint32_t>(sampleRate * 2);
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataSize);
    put(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 − 8 = 36 header bytes plus the data.
    put(out, 36 + dataSize, 4);
    put(out, "WAVE");
    put(out, "fmt ");
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, rate, 4);
    put(out, byteRate, 4);
    put(out, 2, 2);
    put(out, 16, 2);
    put(out, "data");
    put(out, dataSize, 4);
    for (float sample : samples) {
        float v = normalize ? sample * scale : sample;
        // NaN and full scale are caught before the cast; −1 gives −32767 and 0.5 gives 16383.
        std::int16_t value =
            (std::isnan(v) || v >= 1.0f)
                ? std::int16_t{32767}
                : static_cast<std::int16_t>(std::trunc(std::max(v, -1.0f) * 32767.0f));
        put(out, static_cast<std::uint16_t>(value), 2);
    }
    return out;
}

} // namespace pelnor::speech::AudioWAV
