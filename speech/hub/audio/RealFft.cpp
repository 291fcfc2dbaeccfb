#include "hub/audio/RealFft.h"

#include <bit>
#include <cmath>
#include <numbers>

namespace pelnor::speech {

namespace {

// The lanes of one group of butterflies. The inner loops work in whole groups of this many
// independent points, which the compiler turns into vector instructions.
constexpr std::size_t kLanes = 4;

// The butterflies that join the two halves a and b of a block of 2h points, h a multiple of
// the lanes; the halves never overlap.
void joinHalves(float* __restrict ar, float* __restrict ai, float* __restrict br,
                float* __restrict bi, const float* __restrict wr, const float* __restrict wi,
                std::size_t h) {
    for (std::size_t k = 0; k < h; k += kLanes) {
        for (std::size_t j = k; j < k + kLanes; ++j) {
            float tr = br[j] * wr[j] - bi[j] * wi[j];
            float ti = br[j] * wi[j] + bi[j] * wr[j];
            br[j] = ar[j] - tr;
            bi[j] = ai[j] - ti;
            ar[j] += tr;
            ai[j] += ti;
        }
    }
}

// Splits Z into the spectra of the even and the odd samples and joins them into the power of
// bins 0 ... count - 1, from Z[k] (zr, zi) and conj Z[M - k] (cr, ci). Whole groups of lanes
// while they fit, then bin by bin.
void splitSpectra(const float* __restrict zr, const float* __restrict zi,
                  const float* __restrict cr, const float* __restrict ci,
                  const float* __restrict wr, const float* __restrict wi, float* __restrict power,
                  std::size_t count) {
    for (std::size_t k = 0; k < count;) {
        const std::size_t width = count - k >= kLanes ? kLanes : 1;
        for (std::size_t j = k; j < k + width; ++j) {
            float evenR = 0.5f * (zr[j] + cr[j]);
            float evenI = 0.5f * (zi[j] + ci[j]);
            // (Z[k] - conj Z[M-k]) / 2i
            float oddR = 0.5f * (zi[j] - ci[j]);
            float oddI = -0.5f * (zr[j] - cr[j]);
            float real = evenR + (oddR * wr[j] - oddI * wi[j]);
            float imag = evenI + (oddR * wi[j] + oddI * wr[j]);
            power[j] = real * real + imag * imag;
        }
        k += width;
    }
}

} // namespace

std::unique_ptr<RealFft> RealFft::create(std::size_t length) {
    if (length < 2 || !std::has_single_bit(length)) {
        return nullptr;
    }
    return std::unique_ptr<RealFft>(new RealFft(length));
}

RealFft::RealFft(std::size_t length)
    : length_(length), half_(length / 2), bitReversed_(half_), stageCos_(half_), stageSin_(half_),
      fullCos_(half_ + 1), fullSin_(half_ + 1), re_(half_), im_(half_), mirrorRe_(half_),
      mirrorIm_(half_) {
    unsigned bits = static_cast<unsigned>(std::countr_zero(half_));
    for (std::size_t i = 0; i < half_; ++i) {
        std::size_t reversed = 0;
        for (unsigned b = 0; b < bits; ++b) {
            reversed |= ((i >> b) & 1u) << (bits - 1 - b);
        }
        bitReversed_[i] = reversed;
    }
    for (std::size_t h = 1; h < half_; h *= 2) {
        for (std::size_t k = 0; k < h; ++k) {
            double angle = -std::numbers::pi * static_cast<double>(k) / static_cast<double>(h);
            stageCos_[h - 1 + k] = static_cast<float>(std::cos(angle));
            stageSin_[h - 1 + k] = static_cast<float>(std::sin(angle));
        }
    }
    for (std::size_t k = 0; k <= half_; ++k) {
        double angle =
            -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(length_);
        fullCos_[k] = static_cast<float>(std::cos(angle));
        fullSin_[k] = static_cast<float>(std::sin(angle));
    }
}

void RealFft::loadAndJoinFours(const float* input) {
    float* re = re_.data();
    float* im = im_.data();
    const std::size_t* order = bitReversed_.data();
    // The even samples as the real part and the odd ones as the imaginary part of a complex
    // signal Z of half the length, read in bit-reversed order for the in-place butterflies.
    auto load = [&](std::size_t j, float& r, float& i) {
        r = input[2 * order[j]];
        i = input[2 * order[j] + 1];
    };
    if (half_ < 4) {
        for (std::size_t j = 0; j < half_; ++j) {
            load(j, re[j], im[j]);
        }
        if (half_ == 2) {
            float br = re[1], bi = im[1];
            re[1] = re[0] - br;
            im[1] = im[0] - bi;
            re[0] += br;
            im[0] += bi;
        }
        return;
    }
    // Blocks of 2 and then of 4 points as they are read: their twiddles are 1 and -i, so no
    // multiplication.
    for (std::size_t a = 0; a < half_; a += 4) {
        float r0, i0, r1, i1, r2, i2, r3, i3;
        load(a, r0, i0);
        load(a + 1, r1, i1);
        load(a + 2, r2, i2);
        load(a + 3, r3, i3);
        float sr0 = r0 + r1, si0 = i0 + i1, dr0 = r0 - r1, di0 = i0 - i1;
        float sr1 = r2 + r3, si1 = i2 + i3, dr1 = r2 - r3, di1 = i2 - i3;
        re[a] = sr0 + sr1;
        im[a] = si0 + si1;
        re[a + 2] = sr0 - sr1;
        im[a + 2] = si0 - si1;
        // (x + iy)(-i) = y - ix
        re[a + 1] = dr0 + di1;
        im[a + 1] = di0 - dr1;
        re[a + 3] = dr0 - di1;
        im[a + 3] = di0 + dr1;
    }
}

void RealFft::butterflies() {
    float* re = re_.data();
    float* im = im_.data();
    const std::size_t m = half_;
    // From blocks of 8 on, h is a multiple of the lanes.
    for (std::size_t h = 4; h < m; h *= 2) {
        const float* wr = stageCos_.data() + (h - 1);
        const float* wi = stageSin_.data() + (h - 1);
        for (std::size_t start = 0; start < m; start += 2 * h) {
            joinHalves(re + start, im + start, re + start + h, im + start + h, wr, wi, h);
        }
    }
}

void RealFft::powerSpectrum(const float* input, float* power) {
    loadAndJoinFours(input);
    butterflies();
    // conj Z[M - k] beside Z[k], so that the split below reads both in order. Z[M] is Z[0].
    mirrorRe_[0] = re_[0];
    mirrorIm_[0] = -im_[0];
    for (std::size_t k = 1; k < half_; ++k) {
        mirrorRe_[k] = re_[half_ - k];
        mirrorIm_[k] = -im_[half_ - k];
    }
    splitSpectra(re_.data(), im_.data(), mirrorRe_.data(), mirrorIm_.data(), fullCos_.data(),
                 fullSin_.data(), power, half_);
    // Bin length/2 is real: the difference of Z[0]'s two parts.
    const float last = re_[0] - im_[0];
    power[half_] = last * last;
}

} // namespace pelnor::speech
