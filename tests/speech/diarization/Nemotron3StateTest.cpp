/*
 * Checks the preset table and frame arithmetic of Nemotron3Config, then the bookkeeping of
 * Nemotron3StateUpdater. An update takes the streaming state and one set of model outputs, hands
 * out the probabilities of the chunk's core frames, queues their embeddings in the FIFO and moves
 * older FIFO frames into the speaker cache, which is compressed once it overflows. The model
 * outputs are made by hand, so no model runs here. The tiny config from small() and the state from
 * filled() keep the buffers short enough to compare value by value.
 */
#include "diarization/Nemotron3Config.h"
#include "diarization/Nemotron3Error.h"
#include "diarization/Nemotron3StateUpdater.h"

#include "FrameEmbeddings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace pelnor::speech {
namespace {

using test::embeddings;
using testing::ElementsAre;
using testing::ElementsAreArray;

TEST(Nemotron3Config, PresetsByExactNameAndTheirInt8Files) {
    EXPECT_EQ(Nemotron3Config::preset("verylow"), Nemotron3Config::veryLow());
    EXPECT_EQ(Nemotron3Config::preset("ultra"), Nemotron3Config::ultraLow());
    // Names match by exact case, and the suffix helps only behind a known name: the preset is
    // "verylow" although its factory is veryLow(), and a bare "-int8" has no preset to start from.
    for (const char* refused : {"veryLow", "ultraLow", "Low", "nothing-int8", "-int8"}) {
        EXPECT_FALSE(Nemotron3Config::preset(refused)) << refused;
    }
    const auto int8 = Nemotron3Config::preset("low-int8");
    ASSERT_TRUE(int8);
    EXPECT_EQ(int8->modelFileName, "Nemotron3Diarizer_low_int8.onnx");
    // With the file name put back the copy equals low(), so the suffix swaps the model file and
    // leaves the other compared settings alone.
    auto same = *int8;
    same.modelFileName = Nemotron3Config::low().modelFileName;
    EXPECT_EQ(same, Nemotron3Config::low());
    EXPECT_EQ(Nemotron3Config::preset("c128-split-int8")->modelFileName,
              "Nemotron3Diarizer_c128_split_int8.onnx");

    const auto& low = Nemotron3Config::low();
    // One encoder frame covers 8 mel frames, so 13 × 8 = 104. At 0.08 s per encoder frame the
    // latency is 13 × 0.08 = 1.04 s, while the 0.72 s of the chunk are the 9 frames that remain
    // without 4 frames of right context.
    EXPECT_EQ(low.chunkEncFrames(), 13);
    EXPECT_EQ(low.chunkMelFrames(), 104);
    EXPECT_EQ(low.packedFrames(), 541);
    EXPECT_DOUBLE_EQ(low.chunkSeconds(), 0.72);
    EXPECT_DOUBLE_EQ(low.latencySeconds(), 1.04);
    EXPECT_EQ(low.hubSubdirectory(), "monolithic/v2");
    EXPECT_EQ(Nemotron3Config::offline().packedFrames(), 684);
    const auto split = Nemotron3Config::preset("fast32-split");
    ASSERT_TRUE(split);
    EXPECT_EQ(split->hubSubdirectory(), "split");
    EXPECT_EQ(split->modelFileName, "Nemotron3Diarizer_s32_split.onnx");
    EXPECT_EQ(split->spkcacheUpdatePeriod, 40);
}

TEST(Nemotron3StateUpdater, FirstLowChunkFillsTheFifoWithItsValidFrames) {
    const auto& low = Nemotron3Config::low();
    const Nemotron3StateUpdater updater(low, std::vector<float>(512, -1.0F));
    Nemotron3StreamingState state(low);
    std::vector<float> highRes(8 * 8 * 13);
    for (std::size_t i = 0; i < highRes.size(); ++i) {
        // The rising values show which slice is handed out: a result running from 0 to 575 starts
        // at the first row and stops before the right context.
        highRes[i] = static_cast<float>(i);
    }
    // With no left and 4 right context frames, 13 − 4 = 9 frames are new. Each has 8 fine rows of
    // 8 speakers, which gives 72 rows and 576 values.
    const auto result = updater.update(state, std::vector<float>(13 * 512, 0.5F), 13,
                                       std::vector<float>(8 * 13, 0.2F), highRes, 0, 4);
    EXPECT_EQ(result.frameCount, 72);
    EXPECT_EQ(result.numSpeakers, 8);
    ASSERT_EQ(result.probabilities.size(), 576U);
    EXPECT_EQ(result.probabilities.front(), 0.0F);
    EXPECT_EQ(result.probabilities.back(), 575.0F);
    EXPECT_EQ(state.fifoLength, 9);
    EXPECT_EQ(state.spkcacheLength, 0);
    // The buffer has its full 264 frames from the start and fifoLength marks the used part, so the
    // value right after frame 8 is still zero.
    EXPECT_EQ(state.fifo.size(), 264U * 512U);
    EXPECT_EQ(state.fifo[9 * 512 - 1], 0.5F);
    EXPECT_EQ(state.fifo[9 * 512], 0.0F);
}

// Two speakers, two-value embeddings, two 10 ms frames per encoder frame, a core of 2 with a
// right context of 1, a FIFO of 2 and a cache of 6 with one silence slot per speaker.
Nemotron3Config small() {
    auto config = Nemotron3Config::make(2, 0, 1, 2, 6, 2, "tiny.onnx", false);
    config.numSpeakers = 2;
    config.preEncoderDims = 2;
    config.upsampleFactor = 2;
    return config;
}

// Cache frames 0–5 and FIFO frames 6–7 set up by hand.
Nemotron3StreamingState filled(int cacheFrames) {
    // Frame i is the pair (i, −i), so its origin can still be read from its values after it has
    // moved between buffers.
    Nemotron3StreamingState state(small());
    const auto cache = embeddings(0, cacheFrames);
    std::copy(cache.begin(), cache.end(), state.spkcache.begin());
    state.spkcacheLength = cacheFrames;
    const auto fifo = embeddings(6, 2);
    std::copy(fifo.begin(), fifo.end(), state.fifo.begin());
    state.fifoLength = 2;
    return state;
}

TEST(Nemotron3StateUpdater, AChunkWithoutValidFramesMovesTheWholeFifo) {
    const Nemotron3StateUpdater updater(small(), {-1, -1});
    auto state = filled(3);
    // The outputs cover 3 cache, 2 FIFO and 3 chunk frames, 8 in all, even though none of the
    // chunk frames is valid.
    const auto result = updater.update(state, embeddings(8, 3), 0, std::vector<float>(2 * 8, 0.7F),
                                       std::vector<float>(2 * 2 * 8, 0.7F), 0, 1);
    EXPECT_EQ(result.frameCount, 0);
    EXPECT_EQ(state.fifoLength, 0);
    EXPECT_THAT(state.fifo, testing::Each(0.0F));
    EXPECT_EQ(state.spkcacheLength, 5);
    // 3 + 2 = 5 frames fit into the cache of 6, so nothing has to be dropped.
    EXPECT_FALSE(state.spkcacheCompressed);
    EXPECT_THAT(std::vector<float>(state.spkcache.begin(), state.spkcache.begin() + 12),
                ElementsAre(0, 0, 1, -1, 2, -2, 6, -6, 7, -7, 0, 0));
    EXPECT_EQ(state.spkcachePreds[6], 0.7F); // frame 3 took the FIFO's fresh probabilities
    // Index 10 is the first value of frame 5, just past the five frames in use.
    EXPECT_EQ(state.spkcachePreds[10], 0.0F);
}

TEST(Nemotron3StateUpdater, CompressionGroupsBySpeakerWithSilenceSlots) {
    const Nemotron3StateUpdater updater(small(), {-1, -1});
    auto state = filled(6);
    // Speaker 0 speaks in frames 0–3, speaker 1 in frames 4–10.
    std::vector<float> preds;
    for (int frame = 0; frame < 11; ++frame) {
        preds.push_back(frame < 4 ? 0.9F : 0.1F);
        preds.push_back(frame < 4 ? 0.1F : 0.9F);
    }
    // The last of the three chunk frames is right context, which leaves 2 core frames with 2 rows
    // each. The FIFO has room for 2 of its then 4 frames, so 6 and 7 move on, and 6 + 2 = 8 frames
    // overflow the cache.
    const auto result = updater.update(state, embeddings(8, 3), 3, preds,
                                       std::vector<float>(2 * 2 * 11, 0.3F), 0, 1);
    EXPECT_EQ(result.frameCount, 4);
    EXPECT_TRUE(state.spkcacheCompressed);
    EXPECT_EQ(state.spkcacheLength, 6);
    // Speaker 0: frames 0 and 1 (1 beats speaker 1's frame 4 on the tie by its lower number),
    // its silence slot; speaker 1: the newest frames 6 and 7, its silence slot.
    EXPECT_THAT(state.spkcache, ElementsAre(0, 0, 1, -1, -1, -1, 6, -6, 7, -7, -1, -1));
    // A silence slot holds the updater's silence embedding, here (−1, −1), and zero probability
    // for both speakers.
    EXPECT_THAT(state.spkcachePreds,
                ElementsAre(0.9F, 0.1F, 0.9F, 0.1F, 0, 0, 0.1F, 0.9F, 0.1F, 0.9F, 0, 0));
    EXPECT_EQ(state.fifoLength, 2);
    EXPECT_THAT(state.fifo, ElementsAre(8, -8, 9, -9));
}

TEST(Nemotron3StateUpdater, ShortModelOutputsAreAnErrorAndChangeNothing) {
    const Nemotron3StateUpdater updater(small(), {-1, -1});
    auto state = filled(6);
    const auto before = state.fifo;
    try {
        (void)updater.update(state, embeddings(8, 3), 3, std::vector<float>(19, 0.5F),
                             std::vector<float>(44, 0.5F), 0, 1);
        FAIL() << "no error";
    } catch (const Nemotron3Error& error) {
        // Needed are 6 cache, 2 FIFO and 2 core frames times 2 speakers, which is 20. The right
        // context frame is not counted.
        EXPECT_EQ(error.kind(), Nemotron3Error::Kind::inferenceFailed);
        EXPECT_STREQ(error.what(), "Nemotron 3 diarization inference failed: The prediction "
                                   "output holds 19 values, 20 needed");
    }
    // The probabilities suffice this time, but the embeddings hold one frame where the core needs
    // two.
    EXPECT_THROW((void)updater.update(state, embeddings(8, 1), 3, std::vector<float>(24, 0.5F),
                                      std::vector<float>(48, 0.5F), 0, 1),
                 Nemotron3Error);
    // The sizes have to be checked before the first write; otherwise a caller that catches the
    // error would go on with a half-updated state.
    EXPECT_EQ(state.fifo, before);
    EXPECT_EQ(state.fifoLength, 2);
}

} // namespace
} // namespace pelnor::speech
