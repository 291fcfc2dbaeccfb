/*
 * Checks how samples become mel frames and how frames are cut into chunks, first in the streaming
 * front end and then in the loader that works on finished frames. Samples go in through append();
 * extendMel() or nextChunk() turns them into frames of 128 bands. Passing true marks the end of
 * the audio, so frames whose window is not full are made as well. The tests use the low preset:
 * 104 frames a chunk, the last 32 of them right context, so chunks start 72 frames apart.
 */
#include "diarization/Nemotron3FeatureLoader.h"
#include "diarization/Nemotron3StreamingFrontend.h"

#include "Noise.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace pelnor::speech {
namespace {

std::vector<float> noise(std::size_t count) {
    return pelnor::test::noise(count, 99, 0.25F);
}

Nemotron3StreamingFrontend frontend() {
    return Nemotron3StreamingFrontend(Nemotron3Config::low(),
                                      Nemotron3StreamingFrontend::makeMelExtractor());
}

// Every frame the front end made, in order, as it cuts all chunks.
std::vector<float> allFrames(Nemotron3StreamingFrontend& f, bool final) {
    f.extendMel(final);
    return f.melCache();
}

TEST(Nemotron3Frontend, FramesNeedTheirWholeFftFrameWhileTheStreamIsOpen) {
    auto f = frontend();
    f.append(noise(255));
    f.extendMel(false);
    EXPECT_EQ(f.melFramesComputed(), 0);
    f.append(noise(1));
    f.extendMel(false);
    // Frame i is centred on sample 160 i and needs the samples up to 160 i + 256, so the 256th
    // sample completes frame 0.
    EXPECT_EQ(f.melFramesComputed(), 1);
    EXPECT_LE(f.bufferedSamples(), 512U);

    auto single = frontend();
    single.append(noise(1));
    single.extendMel(true);
    EXPECT_EQ(single.melFramesComputed(), 1); // (1 + 112) / 160 + 1
}

TEST(Nemotron3Frontend, AnySplitAndTheWholeCentredComputationGiveTheSameFrames) {
    const auto audio = noise(30011);
    auto once = frontend();
    once.append(audio);
    const auto whole = allFrames(once, true);

    auto pieces = frontend();
    std::vector<float> streamed;
    std::size_t at = 0;
    for (std::size_t size : {1U, 255U, 1000U, 7U, 4096U}) {
        for (; at + size <= audio.size() && at < 20000; at += size) {
            pieces.append(std::span(audio).subspan(at, size));
            pieces.extendMel(false);
        }
    }
    // The tail is only appended; allFrames() then makes the remaining frames with the end set,
    // (30011 + 112) / 160 + 1 = 189 in all.
    pieces.append(std::span(audio).subspan(at));
    EXPECT_EQ(allFrames(pieces, true), whole);

    AudioMelSpectrogram::Options options;
    options.preemph = 0.97F;
    AudioMelSpectrogram centred(options);
    const auto reference = centred.computeFlat(audio, 0.0F);
    ASSERT_EQ(reference.mel.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Splits must agree exactly, but this reference comes from another computation path, so
        // rounding may differ a little.
        ASSERT_NEAR(whole[i], reference.mel[i], 1e-4F) << i;
    }
}

TEST(Nemotron3Frontend, LowChunksWaitForTheirRightContext) {
    auto f = frontend();
    const auto audio = noise(16736 + 11520);
    // Frame 103, the last of the first chunk, needs 103 * 160 + 256 = 16736 samples, so one fewer
    // must give nothing.
    f.append(std::span(audio).first(16735));
    EXPECT_FALSE(f.nextChunk(false));
    f.append(std::span(audio).subspan(16735, 1));
    const auto first = f.nextChunk(false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->length, 104);
    EXPECT_EQ(first->leftOffset, 0);
    EXPECT_EQ(first->rightOffset, 32);
    EXPECT_EQ(first->features.size(), 104U * 128U);
    EXPECT_FALSE(f.nextChunk(false));
    // The next chunk starts 72 frames later and needs 72 * 160 = 11520 more samples.
    f.append(std::span(audio).subspan(16736, 11519));
    EXPECT_FALSE(f.nextChunk(false));
    f.append(std::span(audio).subspan(16736 + 11519));
    EXPECT_TRUE(f.nextChunk(false));

    // The end of the stream: what is left, zeros after its length.
    std::optional<Nemotron3MelChunk> last;
    while (auto chunk = f.nextChunk(true)) {
        last = chunk;
    }
    ASSERT_TRUE(last);
    // All 28256 samples make 178 frames at the end; the first two chunks advanced by 144, which
    // leaves 34.
    EXPECT_LT(last->length, 104);
    EXPECT_TRUE(std::all_of(last->features.begin() + last->length * 128, last->features.end(),
                            [](float v) { return v == 0.0F; }));

    f.reset();
    f.append(noise(1000));
    EXPECT_FALSE(f.nextChunk(false));
}

TEST(Nemotron3FeatureLoader, CutsTheSameChunksAndNothingFromNoFrames) {
    const auto audio = noise(40000);
    auto streamed = frontend();
    streamed.append(audio);
    std::vector<Nemotron3MelChunk> chunks;
    while (auto chunk = streamed.nextChunk(true)) {
        chunks.push_back(*chunk);
    }
    auto whole = frontend();
    whole.append(audio);
    const auto frames = allFrames(whole, true);
    // Values lie frame by frame; 40000 samples make 251 frames, so chunks start at 0, 72, 144 and
    // 216.
    const int count = static_cast<int>(frames.size() / 128);
    Nemotron3FeatureLoader loader(Nemotron3Config::low(), frames, count, count);
    for (const auto& expected : chunks) {
        const auto chunk = loader.next();
        ASSERT_TRUE(chunk);
        EXPECT_EQ(chunk->length, expected.length);
        EXPECT_EQ(chunk->rightOffset, expected.rightOffset);
        EXPECT_EQ(chunk->features, expected.features);
    }
    EXPECT_FALSE(loader.next());
    EXPECT_FALSE(Nemotron3FeatureLoader(Nemotron3Config::low(), {}, 0, 0).next());
    // A frame count that claims more than the values hold is cut to them.
    EXPECT_FALSE(Nemotron3FeatureLoader(Nemotron3Config::low(), {}, 50, 50).next());
}

} // namespace
} // namespace pelnor::speech
