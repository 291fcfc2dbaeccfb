#include "hub/audio/RealFft.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace pelnor::speech {

std::unique_ptr<RealFft> RealFft::create(std::size_t length) {
    if (length < 2 || !std::has_single_bit(length)) {
        return nullptr;
    }
    return std::unique_ptr<RealFft>(new RealFft(length));
}

RealFft::RealFft(std::size_t length)
    : length_(length), half_(length / 2), bitReversed_(half_), halfCos_(half_ / 2 + 1),
      halfSin_(half_ / 2 + 1), fullCos_(half_ + 1), fullSin_(half_ + 1), re_(half_), im_(half_) {
    unsigned bits = static_cast<unsigned>(std::countr_zero(half_));
    for (std::size_t i = 0; i < half_; ++i) {
        std::size_t reversed = 0;
        for (unsigned b = 0; b < bits; ++b) {
            reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        bitReversed_[i] = reversed;
    }
    for (std::size_t k = 0; k <= half_ / 2; ++k) {
        double angle =
            -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(half_);
        halfCos_[k] = static_cast<float>(std::cos(angle));
        halfSin_[k] = static_cast<float>(std::sin(angle));
    }
    for (std::size_t k = 0; k <= half_; ++k) {
        double angle =
            -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length_);
        fullCos_[k] = static_cast<float>(std::cos(angle));
        fullSin_[k] = static_cast<float>(std::sin(angle));
    }
}

void RealFft::forward(const float* input, float* real, float* imag) {
    // The even samples as the real part and the odd ones as the imaginary part of a complex
    // signal of half the length, in bit-reversed order for the in-place butterflies.
    for (std::size_t i = 0; i < half_; ++i) {
        std::size_t j = bitReversed_[i];
        re_[j] = input[2 * i];
        im_[j] = input[2 * i + 1];
    }
    for (std::size_t size = 2; size <= half_; size *= 2) {
        std::size_t step = half_ / size;
        std::size_t halfSize = size / 2;
        for (std::size_t start = 0; start < half_; start += size) {
            for (std::size_t k = 0; k < halfSize; ++k) {
                float wr = halfCos_[k * step];
                float wi = halfSin_[k * step];
                std::size_t a = start + k;
                std::size_t b = a + halfSize;
                float tr = re_[b] * wr - im_[b] * wi;
                float ti = re_[b] * wi + im_[b] * wr;
                re_[b] = re_[a] - tr;
                im_[b] = im_[a] - ti;
                re_[a] += tr;
                im_[a] += ti;
            }
        }
    }
    // Split Z into the spectra of the even and odd samples, then join them.
    for (std::size_t k = 0; k <= half_; ++k) {
        std::size_t a = k % half_;
        std::size_t b = (half_ - k) % half_;
        float zr = re_[a], zi = im_[a];
        float cr = re_[b], ci = -im_[b];
        float evenR = 0.5f * (zr + cr);
        float evenI = 0.5f * (zi + ci);
        // (Z[k] - conj Z[M-k]) / 2i
        float oddR = 0.5f * (zi - ci);
        float oddI = -0.5f * (zr - cr);
        float wr = fullCos_[k];
        float wi = fullSin_[k];
        real[k] = evenR + (oddR * wr - oddI * wi);
        imag[k] = evenI + (oddR * wi + oddI * wr);
    }
}

} // namespace pelnor::speech
