#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace pelnor::speech {

// The unscaled power spectrum of a real frame of a power-of-two length, through a complex
// DFT of half the length, prepared once: the twiddles of every stage and the bit-reversal
// order are computed at construction, and every transform reuses the object's scratch space.
// Not safe for concurrent use.
class RealFft {
public:
    // A transform of `length` points, or null when the length is not a power of two of at
    // least 2.
    static std::unique_ptr<RealFft> create(std::size_t length);

    std::size_t length() const { return length_; }

    // Writes |X[k]|² for bins 0 ... length/2 of the DFT X of `input` (length values) to `power`.
    void powerSpectrum(const float* input, float* power);

private:
    explicit RealFft(std::size_t length);

    // Z from the input in bit-reversed order, its blocks of 2 and 4 points already joined.
    void loadAndJoinFours(const float* input);
    // The remaining stages, blocks of 8 points on.
    void butterflies();

    std::size_t length_;
    std::size_t half_;
    std::vector<std::size_t> bitReversed_;
    // The twiddles of the half-length complex transform, stage by stage: the stage that joins
    // blocks of h points holds its h twiddles at offset h - 1, so each inner loop reads them in
    // order.
    std::vector<float> stageCos_, stageSin_;
    std::vector<float> fullCos_, fullSin_; // twiddles that split it into the real spectrum
    std::vector<float> re_, im_;
    std::vector<float> mirrorRe_, mirrorIm_; // conj Z[M - k] at k
};

} // namespace pelnor::speech
