/*
 * Checks log-mel features at three levels: shapes and fixed values, the power spectrum and
 * complete features against direct double-precision sums, and the handling of odd settings. The
 * tests share nothing but the log floor constant; each builds its own extractor and feeds it short
 * made-up audio. Flat results are read as frame * 128 + band at the default size, so the size and
 * frame-count checks come before the indexing that relies on them. Random audio comes from fixed
 * seeds, which keeps the tolerances meaningful from run to run.
 */
#include "hub/audio/AudioMelSpectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace pelnor::speech {
namespace {

using Mel = AudioMelSpectrogram;
// By default this floor is added to the energy before the log, so zero energy lands on it exactly.
// The same 2^-24 appears below as 5.9604645e-8, where the direct computations add it or take it
// off again.
constexpr float kLogFloor = -16.635532f; // ln(2^-24)

// Centred audio gives one frame per hop of 160 plus one: 16000 / 160 + 1 = 101. Pre-padded audio
// must fill whole DFTs of 512, so 832 samples give (832 - 512) / 160 + 1 = 3, yet 400 samples, one
// window's length, still give one frame.
TEST(MelSpectrogram, FrameCountsOfBothPaddingModes) {
    Mel mel;
    struct Case {
        std::size_t samples;
        Mel::PaddingMode mode;
        int frames;
    };
    for (Case c :
         {Case{16000, Mel::PaddingMode::center, 101}, Case{1, Mel::PaddingMode::center, 1},
          Case{512, Mel::PaddingMode::prePadded, 1}, Case{400, Mel::PaddingMode::prePadded, 1},
          Case{832, Mel::PaddingMode::prePadded, 3}}) {
        std::vector<float> audio(c.samples, 0.1f);
        auto result = mel.computeFlat(audio, 0.0f, c.mode);
        EXPECT_EQ(result.melLength, c.frames) << c.samples;
        EXPECT_EQ(result.numFrames, c.frames) << c.samples;
        EXPECT_EQ(result.mel.size(), static_cast<std::size_t>(c.frames) * 128) << c.samples;
    }
}

// 300 samples are shorter than the window of 400, and the second input is empty. Both return one
// frame of plain zeros, not log floors, with melLength 0; a caller has to look at melLength to
// tell this from real output.
TEST(MelSpectrogram, NoUsableFrameGivesOneFrameOfZeros) {
    Mel mel;
    std::vector<float> shortAudio(300, 0.5f);
    for (const auto& result : {mel.computeFlat(shortAudio, 0.0f, Mel::PaddingMode::prePadded),
                               mel.computeFlat({}, 0.0f)}) {
        EXPECT_EQ(result.melLength, 0);
        EXPECT_EQ(result.numFrames, 1);
        ASSERT_EQ(result.mel.size(), 128u);
        for (float v : result.mel) {
            EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(MelSpectrogram, SilenceAndFramesPastTheAudioSitOnTheLogFloor) {
    Mel mel;
    std::vector<float> silence(16000, 0.0f);
    for (float v : mel.computeFlat(silence, 0.0f).mel) {
        ASSERT_NEAR(v, kLogFloor, 1e-5);
    }
    // The fourth argument asks for 20 frames although 1600 samples give only 11. Frame 16 is
    // centred on sample 2560 and its window starts 200 earlier, at 2360, so it sees no audio.
    std::vector<float> noise(1600);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (float& v : noise) {
        v = uniform(random);
    }
    auto result = mel.computeFlat(noise, 0.0f, Mel::PaddingMode::center, 20);
    EXPECT_EQ(result.melLength, 20);
    for (int frame = 16; frame < 20; ++frame) {
        for (int band = 0; band < 128; ++band) {
            ASSERT_NEAR(result.mel[frame * 128 + band], kLogFloor, 1e-5) << frame;
        }
    }
    // Frame 5 is centred on sample 800, inside the noise. It must rise above the floor, or an
    // extractor that returned the floor everywhere would pass.
    EXPECT_GT(result.mel[5 * 128 + 40], kLogFloor + 1.0f);
}

// 101 frames round up to 104, the next multiple of 8. Frame 100 is the last real one and holds the
// log floor for silence, while frames 101 to 103 stay at exactly 0, so padding and silence have
// different values.
TEST(MelSpectrogram, PadToRoundsUpAndLeavesThePaddingAtZero) {
    Mel mel({.padTo = 8});
    std::vector<float> audio(16000, 0.0f);
    auto result = mel.computeFlat(audio, 0.0f);
    EXPECT_EQ(result.melLength, 101);
    EXPECT_EQ(result.numFrames, 104);
    EXPECT_NEAR(result.mel[100 * 128], kLogFloor, 1e-5);
    for (std::size_t i = 101 * 128; i < result.mel.size(); ++i) {
        ASSERT_EQ(result.mel[i], 0.0f);
    }
    // A multiple of 0 is stored as 1, which leaves frame counts unrounded.
    EXPECT_EQ(Mel({.padTo = 0}).padTo(), 1);
}

// Silence has zero energy, so the result is the log of the floor itself: ln(1e-10) = -23.02585.
TEST(MelSpectrogram, ClampedFloorAppliesTheFloorAsAMinimum) {
    Mel mel({.logFloorMode = Mel::LogFloorMode::clamped, .logFloor = 1e-10f});
    std::vector<float> silence(800, 0.0f);
    EXPECT_NEAR(mel.computeFlat(silence, 0.0f).mel[0], -23.02585f, 1e-4);
}

// The symmetric window falls back to zero at its last sample, 399, and has its peak between
// samples 199 and 200. The periodic one divides by 400 instead of 399, which puts the peak exactly
// on sample 200. The far end is compared with a tolerance because the cosine there is rounded.
TEST(MelSpectrogram, HannWindows) {
    auto symmetric = Mel::hannWindow(400, false);
    ASSERT_EQ(symmetric.size(), 400u);
    EXPECT_EQ(symmetric[0], 0.0f);
    EXPECT_NEAR(symmetric[399], 0.0f, 1e-7);
    auto periodic = Mel::hannWindow(400, true);
    EXPECT_EQ(periodic[0], 0.0f);
    EXPECT_NEAR(periodic[200], 1.0f, 1e-7);
    EXPECT_TRUE(Mel::hannWindow(0, false).empty());
}

TEST(MelSpectrogram, DefaultFilterbankShape) {
    Mel mel;
    // 128 bands times 257 bins, where 257 = 512 / 2 + 1.
    EXPECT_EQ(mel.filterbankFlat().size(), 32896u);
    EXPECT_EQ(mel.fMax(), 8000.0f);
    const auto& bank = mel.filterbank();
    // Filter 0 spans 0 to 46.8 Hz around 23.4 Hz: only bin 1 (31.25 Hz) falls inside.
    for (int bin = 0; bin < 257; ++bin) {
        if (bin == 1) {
            // The triangle has height (46.8 - 31.25) / 23.4 = 0.66 at bin 1; scaled by 2 / 46.8,
            // which gives each triangle the same area, that is 0.0284.
            EXPECT_NEAR(bank[0][bin], 0.0283775f, 1e-6);
        } else {
            EXPECT_EQ(bank[0][bin], 0.0f) << bin;
        }
    }
    // Bin 0 is 0 Hz, so a constant offset in the audio adds to no band.
    for (const auto& row : bank) {
        EXPECT_EQ(row[0], 0.0f);
    }
    // Here -1 means that no weight has been found yet. The three results together prove a run
    // without gaps, since 256 - 244 + 1 = 13.
    int first = -1, last = -1, count = 0;
    for (int bin = 0; bin < 257; ++bin) {
        if (bank[127][bin] != 0.0f) {
            first = first < 0 ? bin : first;
            last = bin;
            ++count;
        }
    }
    EXPECT_EQ(first, 244);
    EXPECT_EQ(last, 256);
    EXPECT_EQ(count, 13);
}

// With an identity filterbank the bands are the power spectrum itself, which must match a
// direct DFT of the windowed frame.
TEST(MelSpectrogram, PowerSpectrumMatchesADirectDft) {
    const int nFFT = 64, win = 48, k = nFFT / 2 + 1;
    // The override is flat, one band after another, with nMels * (nFFT / 2 + 1) values. Taking as
    // many bands as bins, 33, makes it square, so band i passes bin i through unchanged.
    std::vector<float> identity(static_cast<std::size_t>(k * k), 0.0f);
    for (int i = 0; i < k; ++i) {
        identity[i * k + i] = 1.0f;
    }
    Mel mel({.nMels = k,
             .nFFT = nFFT,
             .hopLength = 16,
             .winLength = win,
             .preemph = 0.0f,
             .filterbank = identity});
    std::vector<float> audio(nFFT);
    for (int i = 0; i < nFFT; ++i) {
        audio[i] = std::sin(0.3f * i) + 0.25f * std::cos(1.7f * i);
    }
    auto result = mel.computeFlat(audio, 0.0f, Mel::PaddingMode::prePadded);
    // 64 samples hold one DFT of 64. Counting by the window alone would give (64 - 48) / 16 + 1 =
    // 2 frames.
    ASSERT_EQ(result.melLength, 1);
    auto window = Mel::hannWindow(win, false);
    std::vector<double> frame(nFFT, 0.0);
    // The window sits in the middle of the DFT: (64 - 48) / 2 = 8, so samples 8 to 55 are used and
    // the rest of the frame stays zero.
    const int offset = (nFFT - win) / 2;
    for (int j = 0; j < win; ++j) {
        frame[offset + j] = double(audio[offset + j]) * window[j];
    }
    std::vector<double> power(k);
    double peak = 0;
    for (int bin = 0; bin < k; ++bin) {
        std::complex<double> sum = 0;
        for (int n = 0; n < nFFT; ++n) {
            sum += frame[n] * std::polar(1.0, -2.0 * std::numbers::pi * bin * n / nFFT);
        }
        // std::norm is the squared magnitude, which makes this power and not amplitude.
        power[bin] = std::norm(sum);
        peak = std::max(peak, power[bin]);
    }
    // Single-precision rounding is relative to the strongest bin.
    for (int bin = 0; bin < k; ++bin) {
        // Undoes the log and then the added floor, to get back to the bare power.
        double computed = std::exp(double(result.mel[bin])) - 5.9604645e-8;
        EXPECT_NEAR(computed, power[bin], 1e-5 * peak) << bin;
    }
}

// The default features of a few frames of noisy speech-like audio against a slow, direct
// double-precision computation: pre-emphasis, centre padding, the window, a plain DFT, the
// full filterbank and the log. Each band holds enough energy that the float computation
// agrees to within its rounding.
TEST(MelSpectrogram, DefaultFeaturesMatchADirectComputation) {
    Mel mel;
    std::vector<float> audio(1600);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-0.05f, 0.05f);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = 0.4f * std::sin(0.045f * i) + 0.2f * std::sin(0.61f * i) + uniform(random);
    }
    // Non-zero, so that frame 0 also shows whether the sample before the buffer is used.
    const float last = 0.3f;
    auto result = mel.computeFlat(audio, last);
    ASSERT_EQ(result.melLength, 11);
    const int nFFT = 512, hop = 160, win = 400, k = nFFT / 2 + 1, half = nFFT / 2;
    std::vector<double> padded(audio.size() + nFFT, 0.0);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        // Pre-emphasis runs on the audio before it is padded, so the 256 zeros on each side stay
        // zero and the sample after the end gets no -0.97 tail.
        padded[half + i] = double(audio[i]) - 0.97 * (i == 0 ? last : double(audio[i - 1]));
    }
    auto window = Mel::hannWindow(win, false);
    const auto& bank = mel.filterbank();
    const int offset = (nFFT - win) / 2;
    // The windows of frames 0 and 1 reach into the leading zeros (frame 1 starts at 160 - 200 =
    // -40), that of frame 10 into the trailing ones, and frame 5 lies wholly inside the audio.
    for (int frame : {0, 1, 5, 10}) {
        std::vector<double> x(nFFT, 0.0);
        for (int j = 0; j < win; ++j) {
            x[offset + j] = padded[frame * hop + offset + j] * window[j];
        }
        std::vector<double> power(k);
        for (int bin = 0; bin < k; ++bin) {
            std::complex<double> sum = 0;
            for (int n = 0; n < nFFT; ++n) {
                sum += x[n] * std::polar(1.0, -2.0 * std::numbers::pi * bin * n / nFFT);
            }
            power[bin] = std::norm(sum);
        }
        for (int band = 0; band < 128; ++band) {
            double energy = 0;
            for (int bin = 0; bin < k; ++bin) {
                energy += double(bank[band][bin]) * power[bin];
            }
            double expected = std::log(energy + 5.9604645e-8);
            ASSERT_NEAR(result.mel[frame * 128 + band], expected, 2e-4) << frame << " " << band;
        }
    }
}

// With 1.0 before the buffer, both samples become 1 - 0.97 = 0.03, the input given to the plain
// extractor. Without the previous sample the first would stay at 1.0.
TEST(MelSpectrogram, PreEmphasisUsesTheLastSampleBeforeTheBuffer) {
    Mel emphasised;
    Mel plain({.preemph = 0.0f});
    std::vector<float> ones(2, 1.0f);
    std::vector<float> expected(2, 1.0f - 0.97f);
    auto a = emphasised.computeFlat(ones, 1.0f);
    auto b = plain.computeFlat(expected, 0.0f);
    ASSERT_EQ(a.mel.size(), b.mel.size());
    for (std::size_t i = 0; i < a.mel.size(); ++i) {
        ASSERT_NEAR(a.mel[i], b.mel[i], 1e-5) << i;
    }
}

// The transposed layout stores each band's frames together, so its stride is numFrames and not
// 128. The frame counts have to agree before either index is valid.
TEST(MelSpectrogram, OtherLayoutsHoldTheSameValues) {
    Mel mel;
    std::vector<float> audio(4000);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        audio[i] = std::sin(0.05f * static_cast<float>(i));
    }
    auto flat = mel.computeFlat(audio, 0.0f);
    auto transposed = mel.computeFlatTransposed(audio, 0.0f);
    ASSERT_EQ(flat.numFrames, transposed.numFrames);
    for (int frame = 0; frame < flat.numFrames; ++frame) {
        for (int band = 0; band < 128; ++band) {
            ASSERT_EQ(flat.mel[frame * 128 + band], transposed.mel[band * flat.numFrames + frame]);
        }
    }
    // The nested form adds no centre padding, so 4000 samples give (4000 - 400) / 160 + 1 = 23
    // frames, in the order batch, band, frame. Audio shorter than a window gives an empty result
    // and 0, unlike the single zero frame of computeFlat.
    auto [nested, frames] = Mel({.preemph = 0.0f}).computeNested(audio);
    EXPECT_EQ(frames, (4000 - 400) / 160 + 1);
    ASSERT_EQ(nested.size(), 1u);
    ASSERT_EQ(nested[0].size(), 128u);
    EXPECT_EQ(nested[0][0].size(), static_cast<std::size_t>(frames));
    auto tooShort = Mel().computeNested(std::vector<float>(100));
    EXPECT_TRUE(tooShort.first.empty());
    EXPECT_EQ(tooShort.second, 0);
}

// The constructor does the checking: a window must hold winLength values, here 400, a filterbank
// 128 * 257 = 32896, and the window may not be longer than the DFT.
TEST(MelSpectrogram, RejectsOverridesOfTheWrongSize) {
    EXPECT_THROW(Mel({.window = std::vector<float>(399, 1.0f)}), std::invalid_argument);
    EXPECT_THROW(Mel({.filterbank = std::vector<float>(100, 0.0f)}), std::invalid_argument);
    EXPECT_THROW(Mel({.nFFT = 256, .winLength = 400}), std::invalid_argument);
    EXPECT_NO_THROW(Mel({.window = std::vector<float>(400, 1.0f)}));
}

// A DFT length of 500 does not make the constructor throw. The features then come out as the floor
// even for loud audio, so hasDft is the way to notice it.
TEST(MelSpectrogram, ALengthWithoutAPreparedDftGivesTheFloorEverywhere) {
    Mel mel({.nFFT = 500});
    EXPECT_FALSE(mel.hasDft());
    std::vector<float> audio(2000, 0.7f);
    for (float v : mel.computeFlat(audio, 0.0f).mel) {
        ASSERT_NEAR(v, kLogFloor, 1e-5);
    }
}

} // namespace
} // namespace pelnor::speech
