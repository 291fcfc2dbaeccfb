#include "diarization/SortformerError.h"
#include "diarization/SortformerStateUpdater.h"
#include "hub/models/SortformerConfig.h"

#include "FrameEmbeddings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace pelnor::speech {
namespace {

using test::embeddings;
using testing::ElementsAre;
using testing::ElementsAreArray;

TEST(SortformerConfig, InitializerClampsAndPresetsDiffer) {
    EXPECT_EQ(SortformerConfig::make({.chunkLen = 0}).chunkLen, 1);
    EXPECT_EQ(SortformerConfig::make({.chunkLen = -3}).chunkLen, 1);
    EXPECT_EQ(SortformerConfig::make({.spkcacheLen = 10, .spkcacheSilFramesPerSpk = 3}).spkcacheLen,
              16);
    EXPECT_EQ(SortformerConfig::make({.chunkLen = 6, .fifoLen = 40, .spkcacheUpdatePeriod = 500})
                  .spkcacheUpdatePeriod,
              46);
    EXPECT_EQ(
        SortformerConfig::make({.chunkLen = 6, .spkcacheUpdatePeriod = 2}).spkcacheUpdatePeriod, 6);

    const auto standard = SortformerConfig::standard();
    EXPECT_EQ(standard.modelVariant, ModelNames::Sortformer::Variant::fastV2_1);
    EXPECT_EQ(standard.frameDurationSeconds(), 0.08F);
    EXPECT_EQ(standard.chunkMelFrames(), 112);
    EXPECT_EQ(standard.coreFrames(), 48);
    EXPECT_EQ(SortformerConfig::efficientV2_1().chunkMelFrames(), 264);
    EXPECT_EQ(SortformerConfig::balancedV2().spkcacheUpdatePeriod, 144);
    EXPECT_EQ(SortformerConfig::highContextV2_1().spkcacheUpdatePeriod, 340);
    EXPECT_FALSE(SortformerConfig::fastV2_1().isCompatible(SortformerConfig::efficientV2_1()));
    EXPECT_FALSE(SortformerConfig::balancedV2().isCompatible(SortformerConfig::fastV2()));
    EXPECT_TRUE(standard.isCompatible(SortformerConfig::fastV2()));
}

// Two speakers, two-value embeddings, a core of 2 with one frame of context on each side, a
// FIFO of 4 and a cache of 8 with one silence frame per speaker (quota 3: strong 2, weak 4,
// floor 1).
SortformerConfig small() {
    auto config = SortformerConfig::make({.chunkLen = 2,
                                          .chunkLeftContext = 1,
                                          .chunkRightContext = 1,
                                          .fifoLen = 4,
                                          .spkcacheLen = 8,
                                          .spkcacheUpdatePeriod = 2,
                                          .spkcacheSilFramesPerSpk = 1});
    config.numSpeakers = 2;
    config.preEncoderDims = 2;
    return config;
}

TEST(SortformerStateUpdater, FirstChunkFillsTheFifoOnly) {
    const SortformerStateUpdater updater(small());
    SortformerStreamingState state(small());
    // No left context on the first chunk: 3 frames, core 2, right context 1.
    const std::vector<float> preds{0.1F, 0.2F, 0.3F, 0.4F, 0.5F, 0.6F};
    const auto result = updater.streamingUpdate(state, embeddings(0, 3), preds, 0, 1);
    EXPECT_THAT(result.confirmed, ElementsAre(0.1F, 0.2F, 0.3F, 0.4F));
    EXPECT_THAT(result.tentative, ElementsAre(0.5F, 0.6F));
    EXPECT_EQ(result.confirmedFrameCount(), 2);
    EXPECT_EQ(state.fifoLength, 2);
    EXPECT_THAT(*state.fifoPreds, ElementsAre(0.1F, 0.2F, 0.3F, 0.4F));
    EXPECT_THAT(state.fifo, ElementsAreArray(embeddings(0, 2)));
    EXPECT_EQ(state.spkcacheLength, 0);
    EXPECT_FALSE(state.spkcachePreds);
}

TEST(SortformerStateUpdater, StandardFifoFirstOverflowsOnTheSeventhChunk) {
    const auto config = SortformerConfig::standard();
    const SortformerStateUpdater updater(config);
    SortformerStreamingState state(config);
    const int S = config.numSpeakers;
    const int D = config.preEncoderDims;
    for (int chunk = 0; chunk < 7; ++chunk) {
        const int lc = chunk == 0 ? 0 : 1;
        const int frames = lc + 6 + 7;
        const int before = state.spkcacheLength + state.fifoLength;
        const std::vector<float> preds(static_cast<std::size_t>((before + frames) * S), 0.7F);
        const std::vector<float> chunkEmbeddings(static_cast<std::size_t>(frames * D), 1.0F);
        (void)updater.streamingUpdate(state, chunkEmbeddings, preds, lc, 7);
        if (chunk < 6) {
            EXPECT_EQ(state.spkcacheLength, 0) << chunk;
        }
    }
    EXPECT_EQ(state.spkcacheLength, 31);
    EXPECT_EQ(state.fifoLength, 11);
    EXPECT_EQ(state.fifo.size(), static_cast<std::size_t>(11 * D));
    EXPECT_FALSE(state.spkcachePreds); // 31 frames do not overflow a cache of 188
}

// A state whose next chunk moves FIFO frames 8 and 9 into a cache of frames 0 to 7, so that
// the cache first overflows with N = 10 frames.
struct Overflow {
    SortformerStreamingState state{small()};
    std::vector<float> preds; // cache frames 0–7, FIFO frames 8–11, four chunk frames
    Overflow(auto speakerOf) {
        state.spkcache = embeddings(0, 8);
        state.spkcacheLength = 8;
        state.fifo = embeddings(8, 4);
        state.fifoLength = 4;
        state.fifoPreds = std::vector<float>(8, 0.0F);
        for (int frame = 0; frame < 16; ++frame) {
            const int speaker = speakerOf(frame);
            preds.push_back(speaker == 0 ? 0.9F : speaker == -1 ? 0.05F : 0.1F);
            preds.push_back(speaker == 1 ? 0.9F : speaker == -1 ? 0.05F : 0.1F);
        }
    }
};

TEST(SortformerStateUpdater, CompressionKeepsEachSpeakersBestFramesInFlatOrder) {
    // Speaker 0 speaks in frames 0–5, speaker 1 in frames 6–9; the chunk is silent-ish.
    Overflow overflow([](int f) { return f < 6 ? 0 : f < 10 ? 1 : 2; });
    const SortformerStateUpdater updater(small());
    (void)updater.streamingUpdate(overflow.state, embeddings(12, 4), overflow.preds, 1, 1);

    auto& state = overflow.state;
    EXPECT_EQ(state.spkcacheLength, 8);
    EXPECT_EQ(state.fifoLength, 4);
    // Speaker 0's frames 0–3 (its frames 2 and 3 win the tie at the boundary over speaker 1's
    // frames 6 and 7 by the lower flat index), its silence slot, speaker 1's latest frames 8
    // and 9 (boosted), its silence slot.
    const std::vector<float> silence{0, 0};
    std::vector<float> expected;
    for (int frame : {0, 1, 2, 3, -1, 8, 9, -1}) {
        const auto e = frame < 0 ? silence : embeddings(frame, 1);
        expected.insert(expected.end(), e.begin(), e.end());
    }
    EXPECT_THAT(state.spkcache, ElementsAreArray(expected));
    ASSERT_TRUE(state.spkcachePreds);
    EXPECT_THAT(*state.spkcachePreds, ElementsAre(0.9F, 0.1F, 0.9F, 0.1F, 0.9F, 0.1F, 0.9F, 0.1F, 0,
                                                  0, 0.1F, 0.9F, 0.1F, 0.9F, 0, 0));
}

TEST(SortformerStateUpdater, AllQuietCacheBecomesTheMeanSilenceEmbedding) {
    Overflow overflow([](int) { return -1; });
    const SortformerStateUpdater updater(small());
    (void)updater.streamingUpdate(overflow.state, embeddings(12, 4), overflow.preds, 1, 1);
    auto& state = overflow.state;
    // The two moved frames (8 and 9) were silent: their mean is (8.5, −8.5).
    EXPECT_EQ(state.silenceFrameCount, 2);
    EXPECT_THAT(state.meanSilenceEmbedding, ElementsAre(8.5F, -8.5F));
    EXPECT_EQ(state.spkcacheLength, 8);
    for (std::size_t i = 0; i < state.spkcache.size(); i += 2) {
        EXPECT_EQ(state.spkcache[i], 8.5F);
        EXPECT_EQ(state.spkcache[i + 1], -8.5F);
    }
    EXPECT_THAT(*state.spkcachePreds, testing::Each(0.0F));
}

TEST(SortformerStateUpdater, OverlapFramesAreDroppedOnlyForSpeakersAboveTheFloor) {
    // Frames 0–3 speaker 0 alone (positive scores); frames 4–9 both speakers at once, whose
    // scores are negative. Speaker 0 has positives, so its overlap frames go; speaker 1 has
    // none, so its overlap frames stay eligible.
    Overflow overflow([](int f) { return f < 4 ? 0 : f < 10 ? 3 : 2; });
    for (int frame = 4; frame < 10; ++frame) {
        overflow.preds[static_cast<std::size_t>(frame * 2)] = 0.9F;
        overflow.preds[static_cast<std::size_t>(frame * 2 + 1)] = 0.9F;
    }
    const SortformerStateUpdater updater(small());
    (void)updater.streamingUpdate(overflow.state, embeddings(12, 4), overflow.preds, 1, 1);
    std::vector<float> firstValues;
    for (std::size_t i = 0; i < overflow.state.spkcache.size(); i += 2) {
        firstValues.push_back(overflow.state.spkcache[i]);
    }
    // Speaker 0: frames 0–3 and its silence slot; speaker 1: its best overlap frames 8, 9
    // (latest) and its silence slot.
    EXPECT_THAT(firstValues, ElementsAre(0, 1, 2, 3, 0, 8, 9, 0));
}

TEST(SortformerStateUpdater, ShortPredictionsNameWhatIsMissing) {
    const SortformerStateUpdater updater(small());
    Overflow overflow([](int) { return 0; });
    auto expectError = [&](std::size_t keep, const std::string& text) {
        SortformerStreamingState state = overflow.state;
        const std::vector<float> preds(overflow.preds.begin(),
                                       overflow.preds.begin() + static_cast<std::ptrdiff_t>(keep));
        try {
            (void)updater.streamingUpdate(state, embeddings(12, 4), preds, 1, 1);
            ADD_FAILURE() << "no error for " << keep;
        } catch (const SortformerError& error) {
            EXPECT_EQ(error.kind(), SortformerError::Kind::insufficientPredsLength);
            EXPECT_EQ(error.what(), "Insufficient preds length: " + text);
        }
    };
    expectError(20, "Not enough predictions for FIFO in streaming update: 24 > 20");
    expectError(28, "Not enough predictions for chunk in streaming update: 30 > 28");
    expectError(30, "Not enough predictions for tentative predictions in streaming update: "
                    "32 > 30");
    SortformerStreamingState state(small());
    EXPECT_THROW((void)updater.streamingUpdate(state, embeddings(0, 1), overflow.preds, 1, 1),
                 SortformerError);
}

} // namespace
} // namespace pelnor::speech
