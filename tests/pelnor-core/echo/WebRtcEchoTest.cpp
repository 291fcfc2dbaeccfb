#include "TestModels.h"
#include "echo/EchoCanceller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <vector>

namespace pelnor {
namespace {

constexpr std::size_t kRate = 16000;

// 16 kHz mono raw f32 written by tools/models/gen_echo_speech.py.
std::vector<float> speech(const char* name) {
    std::ifstream file(test::test_model(name), std::ios::binary | std::ios::ate);
    EXPECT_TRUE(file) << name;
    std::vector<float> samples(static_cast<std::size_t>(file.tellg()) / sizeof(float));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(samples.data()),
              static_cast<std::streamsize>(samples.size() * sizeof(float)));
    return samples;
}

double energy(const std::vector<float>& x, std::size_t begin, std::size_t end) {
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return sum;
}

double db(double ratio) {
    return 10.0 * std::log10(ratio);
}

// Feeds both streams through the canceller in blocks of `block` samples, as capture would.
std::vector<float> run(EchoCanceller& canceller, const std::vector<float>& mic,
                       const std::vector<float>& ref, std::size_t block) {
    std::vector<float> out;
    for (std::size_t at = 0; at < mic.size(); at += block) {
        const std::size_t n = std::min(block, mic.size() - at);
        const auto cleaned =
            canceller.process(std::span(mic).subspan(at, n), std::span(ref).subspan(at, n));
        EXPECT_EQ(cleaned.size() % EchoCanceller::kFrameLen, 0u);
        out.insert(out.end(), cleaned.begin(), cleaned.end());
    }
    return out;
}

// The delay (in samples, up to 50 ms) at which `out` lines up best with `x` over [begin, end).
std::size_t best_lag(const std::vector<float>& out, const std::vector<float>& x, std::size_t begin,
                     std::size_t end) {
    std::size_t best = 0;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (std::size_t lag = 0; lag <= kRate / 20; ++lag) {
        double score = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            score += static_cast<double>(out[i + lag]) * x[i];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The far end plays a speech that the microphone hears 40 ms later at -6 dB; once it has
// ended, a second voice speaks in the room.
TEST(WebRtcEchoCanceller, RemovesTheEchoAndKeepsTheNearVoice) {
    const auto speechFar = speech("echo_far_16k.f32");
    const auto voice = speech("echo_near_16k.f32");
    ASSERT_GT(speechFar.size(), 10 * kRate);
    ASSERT_GT(voice.size(), kRate);
    const std::size_t echoDelay = 40 * kRate / 1000;
    const std::size_t nearStart = speechFar.size() + kRate / 4;
    const std::size_t nearEnd = nearStart + voice.size();
    const std::size_t total = nearEnd + kRate / 4;

    std::vector<float> far(total, 0.0f);
    std::vector<float> echo(total, 0.0f);
    std::vector<float> near(total, 0.0f);
    std::copy(speechFar.begin(), speechFar.end(), far.begin());
    for (std::size_t i = echoDelay; i < total; ++i) {
        echo[i] = 0.5f * far[i - echoDelay];
    }
    std::copy(voice.begin(), voice.end(), near.begin() + static_cast<std::ptrdiff_t>(nearStart));
    std::vector<float> mic(total);
    for (std::size_t i = 0; i < total; ++i) {
        mic[i] = echo[i] + near[i];
    }

    EchoCanceller canceller;
    const auto out = run(canceller, mic, far, 441);
    ASSERT_EQ(out.size(), mic.size() / 160 * 160);

    // The module delays its output a little; find by how much on the near voice.
    const std::size_t lag = best_lag(out, near, nearStart, nearEnd);
    EXPECT_LT(lag, 30 * kRate / 1000);

    // After 4 s of convergence, echo alone: its energy falls by at least 30 dB.
    const std::size_t echoBegin = 4 * kRate;
    const std::size_t echoEnd = speechFar.size();
    const double reduction =
        db(energy(out, echoBegin + lag, echoEnd + lag) / energy(mic, echoBegin, echoEnd));
    EXPECT_LT(reduction, -30.0);

    // The near voice comes through at its own level.
    const double outEnergy = energy(out, nearStart + lag, nearEnd + lag);
    const double nearEnergy = energy(near, nearStart, nearEnd);
    EXPECT_LT(std::abs(db(outEnergy / nearEnergy)), 3.0);
    double cross = 0.0;
    for (std::size_t i = nearStart; i < nearEnd; ++i) {
        cross += static_cast<double>(out[i + lag]) * near[i];
    }
    const double correlation = cross / std::sqrt(outEnergy * nearEnergy);
    EXPECT_GT(correlation, 0.8);
}

// With nothing played, the microphone still passes the high-pass filter: a DC offset goes.
TEST(WebRtcEchoCanceller, SilentReferenceStillFiltersTheMicrophone) {
    std::vector<float> mic(2 * kRate);
    for (std::size_t i = 0; i < mic.size(); ++i) {
        mic[i] = 0.25f + 0.05f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) /
                                          static_cast<float>(kRate));
    }
    EchoCanceller canceller;
    const auto out = run(canceller, mic, std::vector<float>(mic.size(), 0.0f), 160);
    ASSERT_EQ(out.size(), mic.size());
    double mean = 0.0;
    for (std::size_t i = kRate; i < out.size(); ++i) {
        mean += out[i];
    }
    mean /= static_cast<double>(out.size() - kRate);
    EXPECT_LT(std::abs(mean), 0.01);
}

// Bad samples do not crash the module, the framing holds, and later frames are usable.
TEST(WebRtcEchoCanceller, SurvivesNotANumberSamples) {
    const auto far = speech("echo_far_16k.f32");
    std::vector<float> ref(far.begin(), far.begin() + 4 * kRate);
    std::vector<float> mic(ref.size());
    for (std::size_t i = 0; i < mic.size(); ++i) {
        mic[i] = 0.5f * ref[i];
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::fill_n(mic.begin() + kRate, 100, nan);
    std::fill_n(ref.begin() + kRate + 50, 100, nan);

    EchoCanceller canceller;
    const auto out = run(canceller, mic, ref, 320);
    ASSERT_EQ(out.size(), mic.size());
    const auto finite = std::count_if(out.begin() + 3 * kRate, out.end(),
                                      [](float sample) { return std::isfinite(sample); });
    EXPECT_EQ(static_cast<std::size_t>(finite), kRate);
}

} // namespace
} // namespace pelnor
