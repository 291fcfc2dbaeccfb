#include "hub/arrays/ArrayCache.h"
#include "hub/arrays/ArrayPool.h"
#include "hub/arrays/PaddedArrays.h"
#include "hub/arrays/ZeroCopyDiarizerTensorMap.h"
#include "hub/arrays/ZeroCopyTensorMap.h"
#include "hub/common/ASRConstants.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>

namespace pelnor::speech {
namespace {

using Strides = std::vector<std::int64_t>;
using Type = TensorType;

TEST(AlignedArrays, LayoutRule) {
    EXPECT_EQ(PaddedArrays::calculateOptimalStrides({1, 256}), (Strides{256, 1}));
    EXPECT_EQ(PaddedArrays::calculateOptimalStrides({2, 3, 10}), (Strides{48, 16, 1}));
    EXPECT_EQ(PaddedArrays::calculateOptimalStrides({5}), (Strides{1}));
    EXPECT_TRUE(PaddedArrays::calculateOptimalStrides({}).empty());

    auto padded = PaddedArrays::createAlignedArray({2, 3, 10}, Type::float32, true);
    EXPECT_EQ(padded.span(), 96);
    EXPECT_EQ(padded.count(), 60);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(padded.data()) % 64, 0u);
    auto tiny = PaddedArrays::createAlignedArray({1, 1}, Type::float32, true);
    EXPECT_EQ(tiny.span(), 16);
    auto half = PaddedArrays::createAlignedArray({5}, Type::float16, true);
    EXPECT_EQ(half.strides(), (Strides{1}));
    EXPECT_EQ(half.span() * 2, 10);
    EXPECT_EQ(PaddedArrays::getElementSize(Type::float64), 8u);
    EXPECT_THROW(PaddedArrays::createAlignedArray({-1}, Type::float32, true), PaddedArrays::Error);
}

TEST(AlignedArrays, ViewsShareAndBoundTheirMemory) {
    ArrayPool optimizer;
    auto rows = optimizer.createAlignedArray({2, 256}, Type::float32);
    rows.as<float>()[256] = 7.0f;
    auto second = optimizer.createZeroCopyView(rows, {1, 256}, 256);
    EXPECT_EQ(second.as<float>()[0], 7.0f);
    EXPECT_EQ(second.storage(), rows.storage());
    try {
        (void)optimizer.createZeroCopyView(rows, {1, 256}, 257);
        FAIL();
    } catch (const PaddedArrays::Error& e) {
        EXPECT_EQ(e.kind(), PaddedArrays::PaddedArrayError::invalidArrayBounds);
        EXPECT_STREQ(e.what(), "Array bounds exceeded for zero-copy view.");
    }
    try {
        (void)PaddedArrays::createZeroCopyView(rows, 257, {1, 256});
        FAIL();
    } catch (const PaddedArrays::Error& e) {
        EXPECT_EQ(e.kind(), PaddedArrays::PaddedArrayError::invalidShape);
    }
}

TEST(AlignedArrays, PoolReusesByKeyAndShape) {
    ArrayPool optimizer;
    auto a = optimizer.getPooledBuffer("state", {1, 8}, Type::float32);
    a.as<float>()[0] = 3.0f;
    auto b = optimizer.getPooledBuffer("state", {1, 8}, Type::float32);
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(b.as<float>()[0], 3.0f);
    auto c = optimizer.getPooledBuffer("state", {1, 9}, Type::float32);
    EXPECT_NE(c.data(), a.data());
    EXPECT_EQ(optimizer.getPooledBuffer("state", {1, 9}, Type::float32).data(), c.data());
    EXPECT_NE(optimizer.initializePooledBuffer("state", {1, 9}, Type::float32).data(), c.data());
    optimizer.clearBufferPool();
    EXPECT_NE(optimizer.getPooledBuffer("state", {1, 9}, Type::float32).data(), c.data());
}

TEST(AlignedArrays, CopiesFollowTheLogicalLayout) {
    ArrayPool optimizer;
    std::vector<float> ten(10);
    std::iota(ten.begin(), ten.end(), 1.0f);
    auto flat = optimizer.createAlignedArray({16}, Type::float32);
    flat.fill(9.0);
    optimizer.optimizedCopy(ten, flat, 8, false);
    EXPECT_EQ(flat.as<float>()[8], 1.0f);
    EXPECT_EQ(flat.as<float>()[15], 8.0f);
    flat.fill(9.0);
    optimizer.optimizedCopy(ten, flat, 2, true);
    EXPECT_EQ(flat.as<float>()[11], 10.0f);
    for (int i = 12; i < 16; ++i) {
        EXPECT_EQ(flat.as<float>()[i], 0.0f);
    }
    flat.fill(9.0);
    optimizer.optimizedCopy(ten, flat, 40, true);
    EXPECT_EQ(flat.as<float>()[0], 9.0f);

    // Rows of 10 sit 16 apart: the eleventh value starts the second row.
    auto padded = optimizer.createAlignedArray({2, 10}, Type::float32);
    std::vector<float> twenty(20);
    std::iota(twenty.begin(), twenty.end(), 0.0f);
    optimizer.optimizedCopy(twenty, padded, 0, false);
    EXPECT_EQ(padded.as<float>()[9], 9.0f);
    EXPECT_EQ(padded.as<float>()[10], 0.0f);
    EXPECT_EQ(padded.as<float>()[16], 10.0f);

    auto target = PaddedArrays::createAlignedArray({2, 10}, Type::float32, true);
    std::vector<float> storage(20);
    Tensor plain(std::shared_ptr<void>(), storage.data(), {2, 10}, {10, 1}, Type::float32);
    PaddedArrays::strideAwareCopy(padded, plain);
    EXPECT_EQ(storage[10], 10.0f);
    PaddedArrays::strideAwareCopy(plain, target);
    EXPECT_EQ(target.as<float>()[16], 10.0f);
    EXPECT_THROW(PaddedArrays::strideAwareCopy(plain, flat), std::invalid_argument);

    auto half = PaddedArrays::convertToFloat16(padded);
    EXPECT_EQ(static_cast<float>(half.as<_Float16>()[16]), 10.0f);
    EXPECT_THROW((void)PaddedArrays::convertToFloat16(half), PaddedArrays::Error);
}

TEST(TensorMaps, ChainAndBatch) {
    auto a = PaddedArrays::createAlignedArray({1, 4}, Type::float32, true);
    auto b = PaddedArrays::createAlignedArray({1, 4}, Type::float32, true);
    ZeroCopyTensorMap outputs({{"embedding", a}});
    EXPECT_EQ(outputs.featureNames(), (std::set<std::string>{"embedding"}));
    EXPECT_EQ(ZeroCopyTensorMap::chain(outputs, "missing", "input"), nullptr);
    auto chained = ZeroCopyTensorMap::chain(outputs, "embedding", "input");
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->featureValue("input")->data(), a.data());

    auto diarizer =
        ZeroCopyDiarizerTensorMap::chain(outputs, "embedding", "x", {{"x", b}, {"mask", b}});
    EXPECT_EQ(diarizer->featureValue("x")->data(), a.data());
    EXPECT_EQ(diarizer->featureNames().size(), 2u);
    EXPECT_EQ(ZeroCopyDiarizerTensorMap::chain(outputs, "none", "x", {}), nullptr);
    auto batch = ZeroCopyDiarizerTensorMap::batch({a, b, a}, {b, a});
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[1]->featureValue("waveform")->data(), b.data());
    EXPECT_EQ(batch[1]->featureValue("mask")->data(), a.data());
}

TEST(ArrayCache, PoolLimitsAndPrewarm) {
    auto& cache = ArrayCache::shared();
    auto first = cache.getArray({3, 3}, Type::float32);
    first.as<float>()[0] = 5.0f;
    cache.returnArray(first);
    auto again = cache.getArray({3, 3}, Type::float32);
    EXPECT_EQ(again.data(), first.data());
    EXPECT_EQ(again.as<float>()[0], 5.0f);

    // Four keys now ({3, 3} and three more): a fifth one's pool holds 100 / 5 arrays.
    for (std::int64_t k = 1; k <= 3; ++k) {
        cache.returnArray(cache.getArray({k, 7}, Type::float32));
    }
    for (int i = 0; i < 30; ++i) {
        cache.returnArray(PaddedArrays::createAlignedArray({9, 9}, Type::float32, true));
    }
    EXPECT_EQ(cache.pooled({9, 9}, Type::float32), 20u);

    cache.prewarm({{{2, 2}, Type::float16}});
    EXPECT_EQ(cache.pooled({2, 2}, Type::float16), 5u);
    std::vector<std::pair<std::vector<std::int64_t>, Type>> thirty;
    for (std::int64_t k = 0; k < 30; ++k) {
        thirty.push_back({{k + 100}, Type::int32});
    }
    cache.prewarm(thirty);
    EXPECT_EQ(cache.pooled({100}, Type::int32), 3u);
    std::vector<std::pair<std::vector<std::int64_t>, Type>> many;
    for (std::int64_t k = 0; k < 150; ++k) {
        many.push_back({{k + 1000}, Type::int32});
    }
    cache.prewarm(many);
    EXPECT_EQ(cache.pooled({1000}, Type::int32), 0u);
}

TEST(ArrayFill, ValuesOfEveryType) {
    auto half = PaddedArrays::createAlignedArray({2, 3}, Type::float16, false);
    half.fill(1.0);
    EXPECT_EQ(static_cast<float>(half.as<_Float16>()[16 + 2]), 1.0f);
    half.fill(0.0);
    EXPECT_EQ(static_cast<float>(half.as<_Float16>()[0]), 0.0f);
    auto ints = PaddedArrays::createAlignedArray({4}, Type::int32, false);
    ints.fill(-3);
    EXPECT_EQ(ints.as<std::int32_t>()[3], -3);
    auto copy = PaddedArrays::createAlignedArray({4}, Type::int32, true);
    copy.copy(ints);
    EXPECT_EQ(copy.as<std::int32_t>()[2], -3);
}

TEST(ASRConstants, Helpers) {
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(1281), 2);
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(1280), 1);
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(16000), 4800);
    EXPECT_EQ(ASRConstants::punctuationTokenIds({{5, "\u2581."}, {6, "?"}, {7, "a"}, {8, " !"}}),
              (std::vector<int>{5, 6, 8}));
}

} // namespace
} // namespace pelnor::speech
