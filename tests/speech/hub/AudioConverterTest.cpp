/*
 * Feeds known signals through the resampling and WAV writing code and compares the results with
 * values worked out by hand or with the same sine generated at the target rate. Inputs come as
 * float vectors, PCM buffers, sample buffers and files, and the expected output is mono float
 * samples, at 16000 Hz wherever the rate is checked. Filtered results are compared within a
 * tolerance and away from their ends, while paths that need no filtering must match exactly.
 */
#include "hub/audio/AudioConverter.h"
#include "hub/audio/AudioConverterError.h"
#include "hub/audio/AudioWAV.h"
#include "hub/audio/MonoResampler.h"

#include "CapturedLog.h"
#include "TempDir.h"
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace pelnor::speech {
namespace {

// The peak is 0.5, which leaves room for filter overshoot below full scale. Each sample is
// computed from its index, so sines of one frequency at two rates describe the same wave in time.
std::vector<float> sine(double hz, double rate, std::size_t count, double phase = 0) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / rate + phase));
    }
    return out;
}

// The largest difference over the middle of two signals (the filter's edges left out).
float middleError(const std::vector<float>& a, const std::vector<float>& b) {
    float worst = 0;
    std::size_t n = std::min(a.size(), b.size());
    // With 16000 samples this compares 1600 to 14399. Only the shorter length is looked at, and
    // two empty signals give 0, so the result says nothing about whether the length is right.
    for (std::size_t i = n / 10; i < n - n / 10; ++i) {
        worst = std::max(worst, std::fabs(a[i] - b[i]));
    }
    return worst;
}

// Needs at least one channel, and no channel may be longer than the first, whose length sizes the
// buffer.
PcmBuffer planar(const std::vector<std::vector<float>>& channels, double rate) {
    PcmBuffer buffer =
        PcmBuffer::allocate({rate, static_cast<int>(channels.size()), SampleFormat::float32, false},
                            static_cast<std::int64_t>(channels[0].size()));
    for (std::size_t c = 0; c < channels.size(); ++c) {
        std::copy(channels[c].begin(), channels[c].end(),
                  buffer.floatChannelData(static_cast<int>(c)));
    }
    return buffer;
}

TEST(AudioConverter, ResamplesASineToTheSameSineAtTheTargetRate) {
    AudioConverter converter;
    EXPECT_TRUE(converter.resample({}, 48000).empty());
    auto same = sine(440, 16000, 100);
    // At the target rate the samples must come back bit for bit, not filtered.
    EXPECT_EQ(converter.resample(same, 16000), same);
    auto out = converter.resample(sine(1000, 48000, 48000), 48000);
    EXPECT_NEAR(static_cast<double>(out.size()), 16000.0, 16.0);
    // This also catches a delay left in by the filter: at 1000 Hz and 16000 Hz, a shift of one
    // sample gives an error of about 0.195, far over the limit.
    EXPECT_LT(middleError(out, sine(1000, 16000, out.size())), 0.01f);
    for (auto quality : {ResamplerQuality::fast, ResamplerQuality::best}) {
        auto other = AudioConverter(16000.0, quality).resample(sine(1000, 48000, 4800), 48000);
        EXPECT_LT(middleError(other, sine(1000, 16000, other.size())), 0.02f);
    }
}

// A limited block leaves the rest in the filter: the stream comes out whole and unchanged.
TEST(MonoResampler, ALimitedBlockKeepsTheRestForTheNextOne) {
    const auto input = sine(440, 48000, 4800);
    MonoResampler whole(48000, 16000, ResamplerQuality::balanced);
    std::vector<float> expected;
    whole.push(input.data(), 2400, expected);
    whole.push(input.data() + 2400, 2400, expected);

    MonoResampler limited(48000, 16000, ResamplerQuality::balanced);
    std::vector<float> out;
    // 2400 samples at a third of the rate make about 800, so the limit of 100 holds most of them
    // back. The next call has no limit and appends the remainder to the same vector, which must
    // then equal the unlimited stream exactly.
    limited.push(input.data(), 2400, out, 100);
    EXPECT_EQ(out.size(), 100U);
    limited.push(input.data() + 2400, 2400, out);
    EXPECT_EQ(out, expected);
    limited.push(input.data(), 0, out);
    EXPECT_EQ(out, expected); // an empty block flushes nothing
    EXPECT_THROW(MonoResampler(0, 16000, ResamplerQuality::fast), AudioConverterError);
}

TEST(AudioConverter, BuffersOfOneOrTwoChannelsTakeTheFirstChannel) {
    AudioConverter converter;
    auto left = sine(500, 44100, 44100);
    auto right = sine(3000, 44100, 44100);
    auto out = converter.resampleBuffer(planar({left, right}, 44100));
    EXPECT_NEAR(static_cast<double>(out.size()), 16000.0, 16.0);
    // The right channel carries another tone, so averaging the channels, or taking the wrong one,
    // would break this limit.
    EXPECT_LT(middleError(out, sine(500, 16000, out.size())), 0.01f);

    auto ready = planar({sine(200, 16000, 320)}, 16000);
    EXPECT_EQ(converter.resampleBuffer(ready), sine(200, 16000, 320));

    // Interleaved 16-bit stereo at the target rate still goes through the conversion.
    PcmBuffer ints = PcmBuffer::allocate({16000, 2, SampleFormat::int16, true}, 3);
    // Left and right alternate. Left gives 16384 / 32768 = 0.5, and the constant -1 on the right
    // would show up if the channels were mixed or the stride were wrong.
    std::int16_t frames[] = {16384, -1, -16384, -1, 0, -1};
    std::memcpy(ints.data.data(), frames, sizeof frames);
    EXPECT_EQ(converter.resampleBuffer(ints), (std::vector<float>{0.5f, -0.5f, 0.0f}));
}

TEST(AudioConverter, ManyChannelsAreAveragedAndInterpolated) {
    test::CapturedLog log;
    AudioConverter converter(std::nullopt, ResamplerQuality::balanced, true);
    std::vector<std::vector<float>> six;
    for (int c = 0; c < 6; ++c) {
        six.push_back(std::vector<float>(32000, static_cast<float>(c)));
    }
    auto same = converter.resampleBuffer(planar(six, 16000));
    ASSERT_EQ(same.size(), 32000u);
    // The channels hold the constants 0 to 5, so their mean is 15 / 6 = 2.5.
    EXPECT_FLOAT_EQ(same[100], 2.5f);
    EXPECT_TRUE(log.has(AppLoggerLevel::debug,
                        "Manual resampling: 6 channels → mono, 16000.0Hz → 16000.0Hz"));

    std::vector<std::vector<float>> ramp(6, std::vector<float>(32000));
    for (int i = 0; i < 32000; ++i) {
        for (auto& channel : ramp) {
            channel[i] = static_cast<float>(i);
        }
    }
    auto halved = converter.resampleBuffer(planar(ramp, 32000));
    ASSERT_EQ(halved.size(), 16000u);
    // Output sample i lies at input position 2i: 10 reads 20, and the last, 15999, reads 31998,
    // still inside the 32000 input samples. A ramp makes any offset visible as a wrong value.
    EXPECT_FLOAT_EQ(halved[10], 20.0f);
    EXPECT_FLOAT_EQ(halved[15999], 31998.0f);

    // Two channels of 16-bit samples are converted, but from three channels on the averaging path
    // demands float samples and throws.
    PcmBuffer notFloat = PcmBuffer::allocate({16000, 3, SampleFormat::int16, false}, 10);
    EXPECT_THROW((void)converter.resampleBuffer(notFloat), AudioConverterError);
}

TEST(AudioConverter, SampleBuffers) {
    AudioConverter converter;
    try {
        (void)converter.resampleSampleBuffer(SampleBuffer{std::nullopt, 10, {}});
        FAIL();
    } catch (const AudioConverterError& e) {
        EXPECT_EQ(e.kind(), AudioConverterError::Kind::sampleBufferFormatMissing);
        EXPECT_STREQ(e.what(), "Sample buffer is missing a valid audio format description.");
    }
    std::vector<float> samples{0.25f, -0.25f};
    SampleBuffer buffer{AudioFormat::modelFormat(16000), 2,
                        std::vector<unsigned char>(sizeof(float) * 2)};
    std::memcpy(buffer.bytes.data(), samples.data(), buffer.bytes.size());
    EXPECT_EQ(converter.resampleSampleBuffer(buffer), samples);
    // Three samples need 12 bytes and the buffer holds 8, so the count must be checked against the
    // bytes before copying.
    buffer.sampleCount = 3;
    EXPECT_THROW((void)converter.resampleSampleBuffer(buffer), AudioConverterError);
}

TEST(AudioConverter, FilesOfAnyRateAndLayout) {
    pelnor::test::TempDir dir;
    std::vector<std::int16_t> frames;
    auto left = sine(700, 44100, 22050);
    // The right channel is silent, so averaging would halve the tone and fail the comparison. Half
    // a second of input should give about 8000 samples.
    for (float v : left) {
        frames.push_back(static_cast<std::int16_t>(v * 32767));
        frames.push_back(0);
    }
    auto file = dir.write("stereo.wav", test::wavImage(frames, 2, 44100));
    auto out = AudioConverter().resampleAudioFile(file);
    EXPECT_NEAR(static_cast<double>(out.size()), 8000.0, 16.0);
    EXPECT_LT(middleError(out, sine(700, 16000, out.size())), 0.01f);

    auto mono = dir.write("mono.wav", test::wavImage({0, 16384, -16384}, 1, 16000));
    EXPECT_EQ(AudioConverter().resampleAudioFile(mono), (std::vector<float>{0.0f, 0.5f, -0.5f}));
    EXPECT_THROW((void)AudioConverter().resampleAudioFile(dir.write("no.wav", "not audio")),
                 AudioFileReader::Error);
    EXPECT_THROW((void)AudioConverter().resampleAudioFile(dir / "missing.wav"),
                 AudioFileReader::Error);
}

TEST(AudioWAV, SixteenBitImage) {
    std::vector<float> samples{0.5f, -2.0f, 1.0f};
    auto image = AudioWAV::data(samples, 16000, false);
    // 44 bytes of header and three samples of two bytes each.
    ASSERT_EQ(image.size(), 50u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "RIFF");
    auto le32 = [&](std::size_t at) {
        return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | image[at + 3] << 24;
    };
    // The cast to 16 bits brings the sign back: bytes 01 80 read as -32767, not 32769.
    auto le16 = [&](std::size_t at) {
        return static_cast<std::int16_t>(image[at] | image[at + 1] << 8);
    };
    // The size field leaves out the first eight bytes, 50 - 8 = 42. The byte rate below is 16000 *
    // 2, and the data size is 3 * 2.
    EXPECT_EQ(le32(4), 42);
    EXPECT_EQ(le32(24), 16000);
    EXPECT_EQ(le32(28), 32000);
    EXPECT_EQ(le32(40), 6);
    // 0.5 * 32767 = 16383.5 is cut, not rounded, to 16383. The -2.0 is first clipped to -1, and
    // the scale of 32767 makes that -32767 rather than -32768.
    EXPECT_EQ(le16(44), 16383);
    EXPECT_EQ(le16(46), -32767);
    EXPECT_EQ(le16(48), 32767);
    // The peak is 0.5, so 0.25 becomes 0.5 and -0.5 becomes -1 before scaling. The NaN must not
    // spoil the peak, and comes out as full scale. The fraction of the rate is dropped.
    auto normalized = AudioWAV::data(std::vector<float>{0.25f, -0.5f, NAN}, 8000.9, true);
    EXPECT_EQ(static_cast<std::int16_t>(normalized[44] | normalized[45] << 8), 16383);
    EXPECT_EQ(static_cast<std::int16_t>(normalized[46] | normalized[47] << 8), -32767);
    EXPECT_EQ(static_cast<std::int16_t>(normalized[48] | normalized[49] << 8), 32767);
    EXPECT_EQ(normalized[24] | normalized[25] << 8, 8000);
    // At two bytes a sample this rate would need a byte rate of 6e9, more than 32 bits hold, so
    // the call must throw rather than write a wrapped header.
    EXPECT_THROW((void)AudioWAV::data(samples, 3e9, false), std::invalid_argument);
}

} // namespace
} // namespace pelnor::speech
