/*
 * Turns mono samples into log-mel frames. The constructor fixes the window, the filterbank (as
 * rows and as one flat array) and the DFT. Both ways of computing then run the same chain for a
 * frame: windowed samples into frame_, their power into powerSpec_, weighted sums over the filter
 * rows, the log. compute, which serves the two flat forms, adds pre-emphasis, padding and rounding
 * of the frame count, while computeNested windows the raw input directly. Both overwrite frame_
 * and powerSpec_ for every frame, so two calls on one instance must not overlap.
 */
#include "hub/audio/AudioMelSpectrogram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace pelnor::speech {

namespace {

// The scale is linear below 1000 Hz and logarithmic from there up. The pieces meet at mel 15,
// which is 1000 / (200 / 3), so changing one constant alone would open a jump at the join.
constexpr float kMinLogHz = 1000.0f;
constexpr float kLinearScale = 66.666664f; // 200 / 3
constexpr float kLogStep = 0.068751775f;   // ln 6.4 / 27
constexpr float kMinLogMel = 15.000001f;

// 500 Hz gives 500 / 66.67 = 7.5, and 6400 Hz gives 15 + ln 6.4 / (ln 6.4 / 27) = 42.
float hzToMel(float hz) {
    return hz >= kMinLogHz ? kMinLogMel + std::log(hz / kMinLogHz) / kLogStep : hz / kLinearScale;
}

// Inverse of hzToMel, split at the same join: mel 7.5 goes back to 500 Hz and mel 42 to 6400 Hz.
float melToHz(float mel) {
    return mel >= kMinLogMel ? kMinLogHz * std::exp((mel - kMinLogMel) * kLogStep)
                             : mel * kLinearScale;
}

} // namespace

AudioMelSpectrogram::AudioMelSpectrogram() : AudioMelSpectrogram(Options{}) {}

// A padTo below 2 becomes 1, so the rounding in compute cannot divide by zero and leaves the frame
// count as it is.
AudioMelSpectrogram::AudioMelSpectrogram(Options options)
    : sampleRate_(options.sampleRate), nFFT_(options.nFFT), hopLength_(options.hopLength),
      winLength_(options.winLength), fMin_(0.0f),
      fMax_(static_cast<float>(options.sampleRate) * 0.5f), preemph_(options.preemph),
      logFloor_(options.logFloor), logFloorMode_(options.logFloorMode), padValue_(0.0f),
      nMels_(options.nMels), padTo_(options.padTo < 2 ? 1 : options.padTo),
      windowPeriodic_(options.windowPeriodic) {
    // Must come before the casts to size_t below, where a negative size would become a huge one,
    // and before hopLength_ is used as a divisor.
    if (nFFT_ <= 0 || hopLength_ <= 0 || winLength_ <= 0 || nMels_ <= 0 || sampleRate_ <= 0) {
        throw std::invalid_argument("mel spectrogram sizes must be positive");
    }
    // compute centres the window inside nFFT samples; a longer window would get a negative offset
    // and write outside frame_.
    if (winLength_ > nFFT_) {
        throw std::invalid_argument("mel spectrogram window is longer than the DFT");
    }
    const int k = bins();
    if (options.window) {
        if (static_cast<int>(options.window->size()) != winLength_) {
            throw std::invalid_argument("mel spectrogram window must hold winLength values");
        }
        hannWindow_ = std::move(*options.window);
    } else {
        hannWindow_ = hannWindow(winLength_, windowPeriodic_);
    }
    if (options.filterbank) {
        if (options.filterbank->size() != static_cast<std::size_t>(nMels_) * k) {
            throw std::invalid_argument("mel filterbank must hold nMels x (nFFT/2 + 1) values");
        }
        for (int m = 0; m < nMels_; ++m) {
            auto row = options.filterbank->begin() + static_cast<std::ptrdiff_t>(m) * k;
            melFilterbank_.emplace_back(row, row + k);
        }
    } else {
        melFilterbank_ = melFilterbank(nFFT_, nMels_, sampleRate_, 0.0f, fMax_);
    }
    melFilterbankFlat_.reserve(static_cast<std::size_t>(nMels_) * k);
    for (const auto& row : melFilterbank_) {
        melFilterbankFlat_.insert(melFilterbankFlat_.end(), row.begin(), row.end());
        // A row of zeros ends with first = last = k, an empty span whose band sums to 0. Zeros
        // between non-zero weights stay inside the span.
        int first = 0;
        while (first < k && row[first] == 0.0f) {
            ++first;
        }
        int last = k;
        while (last > first && row[last - 1] == 0.0f) {
            --last;
        }
        rowSpans_.emplace_back(first, last);
    }
    fft_ = RealFft::create(static_cast<std::size_t>(nFFT_));
    powerSpec_.assign(k, 0.0f);
    frame_.assign(nFFT_, 0.0f);
    bands_.assign(nMels_, 0.0f);
}

std::vector<float> AudioMelSpectrogram::hannWindow(int length, bool periodic) {
    if (length <= 0) {
        return {};
    }
    std::vector<float> window(static_cast<std::size_t>(length));
    const float twoPi = 6.2831855f;
    // The periodic form leaves out the closing zero. For length 4 it gives 0, 0.5, 1, 0.5; the
    // symmetric form gives 0, 0.75, 0.75, 0.
    const float denominator = static_cast<float>(periodic ? length : length - 1);
    for (int i = 0; i < length; ++i) {
        window[i] = (1.0f - std::cos(twoPi * static_cast<float>(i) / denominator)) * 0.5f;
    }
    return window;
}

std::vector<std::vector<float>> AudioMelSpectrogram::melFilterbank(int fftSize, int melCount,
                                                                   int sampleRate, float minHz,
                                                                   float maxHz) {
    const float melMin = hzToMel(minHz);
    const float melMax = hzToMel(maxHz);
    // Edges evenly spaced in mel, two more than there are filters: filter i rises from edge i to i
    // + 1 and falls to i + 2, so neighbours overlap.
    std::vector<float> points(static_cast<std::size_t>(melCount) + 2);
    for (int j = 0; j < melCount + 2; ++j) {
        float mel =
            melMin + (melMax - melMin) * static_cast<float>(j) / static_cast<float>(melCount + 1);
        points[j] = melToHz(mel);
    }
    // At 16000 Hz and a DFT of 512 this is 257 bins, 31.25 Hz apart, the last at 8000 Hz.
    const int k = fftSize / 2 + 1;
    std::vector<float> binHz(static_cast<std::size_t>(k));
    for (int b = 0; b < k; ++b) {
        binHz[b] =
            static_cast<float>(sampleRate) * static_cast<float>(b) / static_cast<float>(fftSize);
    }
    std::vector<std::vector<float>> filters(static_cast<std::size_t>(melCount),
                                            std::vector<float>(static_cast<std::size_t>(k), 0.0f));
    for (int i = 0; i < melCount; ++i) {
        const float lower = points[i];
        const float centre = points[i + 1];
        const float upper = points[i + 2];
        // Scales the triangle to unit area over Hz, so wide high bands do not outweigh narrow low
        // ones: edges 0, 100 and 200 Hz peak at 2 / 200 = 0.01.
        const float area = 2.0f / (upper - lower);
        for (int b = 0; b < k; ++b) {
            const float f = binHz[b];
            if (lower <= f && f < centre) {
                filters[i][b] = area * (f - lower) / (centre - lower);
            } else if (centre <= f && f <= upper) {
                filters[i][b] = area * (upper - f) / (upper - centre);
            }
        }
    }
    return filters;
}

void AudioMelSpectrogram::powerSpectrum() {
    if (!fft_) {
        // Zero power makes the band sums 0, which logOf turns into the log of the floor, so a
        // missing DFT gives flat features and no error.
        std::fill(powerSpec_.begin(), powerSpec_.end(), 0.0f);
        return;
    }
    fft_->powerSpectrum(frame_.data(), powerSpec_.data());
}

void AudioMelSpectrogram::applyWindow(const float* __restrict samples, float* __restrict out,
                                      long count) const {
    const float* __restrict window = hannWindow_.data();
    // Whole groups of four first, which the compiler turns into vector instructions.
    long whole = count - count % 4;
    for (long j = 0; j < whole; j += 4) {
        for (long lane = j; lane < j + 4; ++lane) {
            out[lane] = samples[lane] * window[lane];
        }
    }
    for (long j = whole; j < count; ++j) {
        out[j] = samples[j] * window[j];
    }
}

float AudioMelSpectrogram::logOf(float energy) const {
    // For an energy equal to the floor, additive gives log(2 × floor) and clamped gives
    // log(floor). Additive shifts every energy a little; clamped leaves those above the floor
    // exact.
    return logFloorMode_ == LogFloorMode::additive ? std::log(energy + logFloor_)
                                                   : std::log(std::max(energy, logFloor_));
}

void AudioMelSpectrogram::applyFilterbank(const float* power, float* bands) const {
    const int k = bins();
    for (int m = 0; m < nMels_; ++m) {
        const float* row = melFilterbankFlat_.data() + static_cast<std::ptrdiff_t>(m) * k;
        float sum = 0.0f;
        for (int b = rowSpans_[m].first; b < rowSpans_[m].second; ++b) {
            sum += row[b] * power[b];
        }
        bands[m] = sum;
    }
}

AudioMelSpectrogram::Result
AudioMelSpectrogram::computeFlat(std::span<const float> audio, float lastAudioSample,
                                 PaddingMode paddingMode, std::optional<int> expectedFrameCount) {
    return compute(audio, lastAudioSample, paddingMode, expectedFrameCount, false);
}

AudioMelSpectrogram::Result AudioMelSpectrogram::computeFlatTransposed(std::span<const float> audio,
                                                                       float lastAudioSample) {
    return compute(audio, lastAudioSample, PaddingMode::center, std::nullopt, true);
}

AudioMelSpectrogram::Result AudioMelSpectrogram::compute(std::span<const float> audio,
                                                         float lastAudioSample, PaddingMode mode,
                                                         std::optional<int> expectedFrameCount,
                                                         bool transposed) {
    const long count = static_cast<long>(audio.size());
    const long half = nFFT_ / 2;
    // With the default sizes, 16000 centred samples give (16000 + 512 - 400) / 160 + 1 = 101
    // frames.
    long computed = mode == PaddingMode::center ? (count + 2 * half - winLength_) / hopLength_ + 1
                                                : std::max(0L, (count - nFFT_) / hopLength_ + 1);
    long n = expectedFrameCount ? *expectedFrameCount : computed;
    if (n <= 0 || count == 0) {
        // No frames still yields one frame of zeros (not log-floor values), with melLength 0 to
        // tell it from real output.
        return {std::vector<float>(static_cast<std::size_t>(nMels_), 0.0f), 0, 1};
    }
    // Rounds up to a multiple of padTo_: 101 frames with padTo 16 become 112. The 11 extra frames
    // keep the 0.0 that mel is filled with.
    long numFrames = padTo_ * ((n + padTo_ - 1) / padTo_);
    const long pad = mode == PaddingMode::center ? half : 0;
    padded_.assign(static_cast<std::size_t>(count + 2 * pad), 0.0f);
    float* y = padded_.data() + pad;
    if (preemph_ != 0.0f) {
        // The caller passes the sample that came before this audio, so a stream cut into chunks is
        // filtered without a break at the seams.
        y[0] = audio[0] - preemph_ * lastAudioSample;
        for (long i = 1; i < count; ++i) {
            y[i] = audio[i] - preemph_ * audio[i - 1];
        }
    } else {
        std::copy(audio.begin(), audio.end(), y);
    }
    std::vector<float> mel(static_cast<std::size_t>(numFrames * nMels_), 0.0f);
    const long paddedLength = static_cast<long>(padded_.size());
    // Centres the window in the DFT frame: (512 - 400) / 2 = 56. With centre padding of 256, the
    // middle of frame i then falls on input sample i × hopLength_.
    const long offset = (nFFT_ - winLength_) / 2;
    for (long i = 0; i < n; ++i) {
        // The window may cover only part of the frame, and computeNested fills a different part,
        // so leftovers must be cleared first.
        std::fill(frame_.begin(), frame_.end(), 0.0f);
        long start = i * hopLength_ + offset;
        // The last window can run past the padded audio. With 16080 centred samples, frame 101
        // starts at 16216 of 16592, so 376 samples are windowed and the rest stay zero.
        long avail = std::min(paddedLength - start, static_cast<long>(winLength_));
        applyWindow(padded_.data() + start, frame_.data() + offset, avail);
        powerSpectrum();
        applyFilterbank(powerSpec_.data(), bands_.data());
        for (int m = 0; m < nMels_; ++m) {
            long index = transposed ? m * numFrames + i : i * nMels_ + m;
            mel[index] = logOf(bands_[m]);
        }
    }
    return {std::move(mel), static_cast<int>(n), static_cast<int>(numFrames)};
}

std::pair<std::vector<std::vector<std::vector<float>>>, int>
AudioMelSpectrogram::computeNested(std::span<const float> audio) {
    const long count = static_cast<long>(audio.size());
    // Division truncates toward zero, so input slightly shorter than the window still gives a
    // frame: 300 samples give -100 / 160 + 1 = 1. The bound on count in the sample loop keeps that
    // frame inside the audio.
    long frames = (count - winLength_) / hopLength_ + 1;
    if (frames <= 0) {
        return {{}, 0};
    }
    const int k = bins();
    std::vector<std::vector<float>> rows(static_cast<std::size_t>(nMels_),
                                         std::vector<float>(static_cast<std::size_t>(frames)));
    for (long i = 0; i < frames; ++i) {
        std::fill(frame_.begin(), frame_.end(), 0.0f);
        for (long j = 0; j < winLength_ && i * hopLength_ + j < count; ++j) {
            frame_[j] = audio[i * hopLength_ + j] * hannWindow_[j];
        }
        powerSpectrum();
        for (int m = 0; m < nMels_; ++m) {
            const auto& row = melFilterbank_[m];
            float sum = 0.0f;
            std::size_t length = std::min(row.size(), static_cast<std::size_t>(k));
            for (std::size_t b = 0; b < length; ++b) {
                sum += row[b] * powerSpec_[b];
            }
            rows[m][i] = logOf(sum);
        }
    }
    return {{std::move(rows)}, static_cast<int>(frames)};
}

} // namespace pelnor::speech
