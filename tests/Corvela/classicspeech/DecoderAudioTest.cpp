/*
 * Checks the conversion of float audio at some rate and channel count into 16-bit mono samples at
 * 16 kHz. Test tones go through DecoderAudio, and the output is judged by its length, its level or
 * its exact samples. A converter carries state from one buffer to the next, so a stream is a run
 * of convert calls closed by flush, which hands over what was still held back.
 */
#include "platform/classicspeech/DecoderAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace corvela {
namespace {

// Samples are interleaved: each frame's value is repeated once per channel. The peak is 0.5, about
// 16,384 in 16-bit terms, which gives an RMS level near 11,600.
PcmBuffer tone(double rate, double hertz, std::size_t frames, std::uint32_t channels) {
    PcmBuffer buffer{rate, channels, {}};
    for (std::size_t f = 0; f < frames; ++f) {
        const auto value = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * hertz * static_cast<double>(f) / rate));
        buffer.samples.insert(buffer.samples.end(), channels, value);
    }
    return buffer;
}

double rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (const std::int16_t sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Without the flushed tail the output would miss its last samples, and the length checks count on
// them.
std::vector<std::int16_t> whole(DecoderAudio& audio, const PcmBuffer& buffer) {
    std::vector<std::int16_t> out = audio.convert(buffer);
    const std::vector<std::int16_t> tail = audio.flush();
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST(DecoderAudio, AToneAbove8kHzIsFilteredOutNotFoldedIntoSpeech) {
    DecoderAudio audio;
    const std::vector<std::int16_t> out = whole(audio, tone(44'100, 12'000, 44'100, 1));
    ASSERT_NEAR(static_cast<double>(out.size()), 16'000, 50);
    // The tone's own level is about 11,600; folded down to 4 kHz it would keep most of it.
    EXPECT_LT(rms(out), 120) << "aliased into the speech band";
    // The same converter is used again after a flush, so a flush must leave it ready for a new
    // stream.
    EXPECT_GT(rms(whole(audio, tone(44'100, 1'000, 44'100, 1))), 11'000)
        << "a tone in the band passes";
}

TEST(DecoderAudio, AStreamCutIntoBuffersComesOutAsItWouldWhole) {
    const PcmBuffer all = tone(44'100, 440, 88'200, 2);
    DecoderAudio once;
    const std::vector<std::int16_t> expected = whole(once, all);
    ASSERT_NEAR(static_cast<double>(expected.size()), 32'000, 50);

    DecoderAudio cut;
    std::vector<std::int16_t> pieces;
    // 1,000 frames at 44.1 kHz make about 362.8 output samples, so a converter that started afresh
    // with each buffer would drift or click at the joins.
    constexpr std::size_t kFrames = 1'000; // not a whole number of output samples
    for (std::size_t at = 0; at < all.frames(); at += kFrames) {
        const std::size_t frames = std::min(kFrames, all.frames() - at);
        PcmBuffer buffer{all.sampleRate, 2, {}};
        // Two channels mean two samples per frame, so frame positions are doubled to index the
        // samples.
        buffer.samples.assign(all.samples.begin() + static_cast<std::ptrdiff_t>(at * 2),
                              all.samples.begin() + static_cast<std::ptrdiff_t>((at + frames) * 2));
        const std::vector<std::int16_t> out = cut.convert(buffer);
        pieces.insert(pieces.end(), out.begin(), out.end());
    }
    const std::vector<std::int16_t> tail = cut.flush();
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(pieces[i], expected[i], 2) << "sample " << i;
    }
}

TEST(DecoderAudio, SixteenKilohertzPassesAsItIsWithTheChannelsAveraged) {
    DecoderAudio audio;
    // Three frames: 0.5 and -0.5 average to 0; 0.25 * 32767 is 8191.75, cut to 8191; 1.5 is beyond
    // full scale and is held at 32767.
    const PcmBuffer stereo{16'000, 2, {0.5f, -0.5f, 0.25f, 0.25f, 1.5f, 1.5f}};
    EXPECT_EQ(audio.convert(stereo), (std::vector<std::int16_t>{0, 8191, 32767}));
    // With no change of rate, nothing is held back for the flush.
    EXPECT_TRUE(audio.flush().empty());
    EXPECT_TRUE(audio.convert(PcmBuffer{0, 1, {0.5f}}).empty()) << "no rate";
    EXPECT_TRUE(audio.convert(PcmBuffer{44'100, 1, {}}).empty());
}

} // namespace
} // namespace corvela
