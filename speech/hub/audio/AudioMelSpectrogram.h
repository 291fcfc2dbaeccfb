#pragma once

#include "hub/audio/RealFft.h"

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pelnor::speech {

// Turns 16 kHz mono float audio into log-mel features for the speech models: a Hann window,
// an unscaled power spectrum and a Slaney mel filterbank, all in single precision. Settings,
// window, filterbank and the prepared DFT are fixed at construction; every computation reuses
// the instance's scratch buffers, so an instance is used from one thread at a time.
class AudioMelSpectrogram {
public:
    enum class PaddingMode { center, prePadded };
    enum class LogFloorMode { additive, clamped };

    static constexpr float defaultPreemph = 0.97f;

    struct Options {
        int sampleRate = 16000;
        int nMels = 128;
        int nFFT = 512;
        int hopLength = 160;
        int winLength = 400;
        int padTo = 1;
        LogFloorMode logFloorMode = LogFloorMode::additive;
        bool windowPeriodic = false;
        float preemph = defaultPreemph;
        float logFloor = 5.9604645e-8f; // 2^-24
        // A ready window of exactly winLength values.
        std::optional<std::vector<float>> window;
        // A ready row-major filterbank of exactly nMels × (nFFT/2 + 1) values.
        std::optional<std::vector<float>> filterbank;
    };

    // mel holds numFrames × nMels values (frame-major, or band-major for the transposed form);
    // melLength frames were computed; numFrames is melLength rounded up to padTo.
    struct Result {
        std::vector<float> mel;
        int melLength = 0;
        int numFrames = 0;
    };

    // Throws std::invalid_argument for overrides of the wrong size, a winLength above nFFT or
    // a non-positive size.
    AudioMelSpectrogram();
    explicit AudioMelSpectrogram(Options options);

    Result computeFlat(std::span<const float> audio, float lastAudioSample,
                       PaddingMode paddingMode = PaddingMode::center,
                       std::optional<int> expectedFrameCount = std::nullopt);
    // Centre padding, band-major: band m of frame i at m × numFrames + i.
    Result computeFlatTransposed(std::span<const float> audio, float lastAudioSample);
    // [1][nMels][frames] without padding or pre-emphasis, the window at the frame's start.
    std::pair<std::vector<std::vector<std::vector<float>>>, int>
    computeNested(std::span<const float> audio);

    static std::vector<float> hannWindow(int length, bool periodic);
    static std::vector<std::vector<float>> melFilterbank(int fftSize, int melCount, int sampleRate,
                                                         float minHz, float maxHz);

    int sampleRate() const { return sampleRate_; }
    int nFFT() const { return nFFT_; }
    int hopLength() const { return hopLength_; }
    int winLength() const { return winLength_; }
    float fMin() const { return fMin_; }
    float fMax() const { return fMax_; }
    float preemph() const { return preemph_; }
    float logFloor() const { return logFloor_; }
    LogFloorMode logFloorMode() const { return logFloorMode_; }
    float padValue() const { return padValue_; }
    int nMels() const { return nMels_; }
    int padTo() const { return padTo_; }
    bool windowPeriodic() const { return windowPeriodic_; }
    const std::vector<float>& window() const { return hannWindow_; }
    const std::vector<std::vector<float>>& filterbank() const { return melFilterbank_; }
    const std::vector<float>& filterbankFlat() const { return melFilterbankFlat_; }
    // False when no DFT of length nFFT could be prepared; every band is then the log floor.
    bool hasDft() const { return fft_ != nullptr; }

private:
    int bins() const { return nFFT_ / 2 + 1; }
    Result compute(std::span<const float> audio, float lastAudioSample, PaddingMode mode,
                   std::optional<int> expectedFrameCount, bool transposed);
    void powerSpectrum();
    // out[j] = samples[j] × window[j] for j < count; the two never overlap.
    void applyWindow(const float* samples, float* out, long count) const;
    float logOf(float energy) const;
    void applyFilterbank(const float* power, float* bands) const;

    int sampleRate_, nFFT_, hopLength_, winLength_;
    float fMin_, fMax_, preemph_, logFloor_;
    LogFloorMode logFloorMode_;
    float padValue_;
    int nMels_, padTo_;
    bool windowPeriodic_;
    std::vector<float> hannWindow_;
    std::vector<std::vector<float>> melFilterbank_;
    std::vector<float> melFilterbankFlat_;
    // The non-zero span of each filter row; the product over it equals the full one exactly,
    // since the weights outside it are zero.
    std::vector<std::pair<int, int>> rowSpans_;
    std::unique_ptr<RealFft> fft_;
    std::vector<float> powerSpec_, frame_, bands_;
    std::vector<float> padded_;
};

} // namespace pelnor::speech
