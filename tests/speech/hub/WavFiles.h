#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelnor::speech::test {

// A WAV file image of integer PCM frames (interleaved, `bits` 8 or 16) for tests that need
// formats other than the models' own; `dataSizeField` overrides the data chunk's stated size.
inline std::string wavImage(const std::vector<std::int16_t>& interleaved, int channels, int rate,
                            int bits = 16, long dataSizeField = -1) {
    std::string data;
    for (auto v : interleaved) {
        if (bits == 8) {
            data.push_back(static_cast<char>((v >> 8) + 128));
        } else {
            data.push_back(static_cast<char>(v & 0xFF));
            data.push_back(static_cast<char>((v >> 8) & 0xFF));
        }
    }
    auto le = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
        return out;
    };
    const int block = channels * bits / 8;
    std::uint32_t size = dataSizeField >= 0 ? static_cast<std::uint32_t>(dataSizeField)
                                            : static_cast<std::uint32_t>(data.size());
    return "RIFF" + le(36 + size, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
           le(rate, 4) + le(rate * block, 4) + le(block, 2) + le(bits, 2) + "data" + le(size, 4) +
           data;
}

} // namespace pelnor::speech::test
