#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace pelnor::speech {

// An unscaled forward DFT of a real frame of a power-of-two length, prepared once: the
// twiddles and the bit-reversal order are computed at construction, and every transform
// reuses the object's scratch space. Not safe for concurrent use.
class RealFft {
public:
    // A transform of `length` points, or null when the length is not a power of two of at
    // least 2.
    static std::unique_ptr<RealFft> create(std::size_t length);

    std::size_t length() const { return length_; }

    // Writes bins 0 ... length/2 of the DFT of `input` (length values) to `real` and `imag`.
    void forward(const float* input, float* real, float* imag);

private:
    explicit RealFft(std::size_t length);

    std::size_t length_;
    std::size_t half_;
    std::vector<std::size_t> bitReversed_;
    std::vector<float> halfCos_, halfSin_; // twiddles of the half-length complex transform
    std::vector<float> fullCos_, fullSin_; // twiddles that split it into the real spectrum
    std::vector<float> re_, im_;
};

} // namespace pelnor::speech
