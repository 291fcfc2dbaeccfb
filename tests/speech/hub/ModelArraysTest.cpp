/*
 * Checks how tensors lie in memory and what moves data between them: the stride rule, shared
 * views, copies that respect strides, fills, and the renaming of one model's output as another's
 * input. Rows of a multi-dimensional aligned tensor are spaced in multiples of 16 elements, so the
 * tests index raw memory by stride and not by shape. The last test covers a few separate speech
 * constants.
 */
#include "hub/arrays/PaddedArrays.h"
#include "hub/arrays/ZeroCopyTensorMap.h"
#include "hub/common/ASRConstants.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pelnor::speech {
namespace {

using Strides = std::vector<std::int64_t>;
using Type = TensorType;

// The last dimension rounds up to 16 elements and the outer strides build on it: for {2, 3, 10},
// 10 becomes 16, 3 * 16 = 48, and 2 * 48 = 96 elements are spanned by 60 values.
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
    // A one-dimensional shape has no rows to align and is not padded: 5 half floats take 10 bytes,
    // whereas {1, 1} above spans 16 elements.
    auto half = PaddedArrays::createAlignedArray({5}, Type::float16, true);
    EXPECT_EQ(half.strides(), (Strides{1}));
    EXPECT_EQ(half.span() * 2, 10);
    EXPECT_EQ(PaddedArrays::getElementSize(Type::float64), 8u);
    EXPECT_THROW(PaddedArrays::createAlignedArray({-1}, Type::float32, true), PaddedArrays::Error);
}

// Offsets count elements. In a span of 512, a view of 256 can start at 256 at the latest; from 257
// it would end at 513. The view has the same storage as its source, so a write through one shows
// in the other.
TEST(AlignedArrays, ViewsShareAndBoundTheirMemory) {
    auto rows = PaddedArrays::createAlignedArray({2, 256}, Type::float32, true);
    rows.as<float>()[256] = 7.0f;
    auto second = PaddedArrays::createZeroCopyView(rows, 256, {1, 256});
    EXPECT_EQ(second.as<float>()[0], 7.0f);
    EXPECT_EQ(second.storage(), rows.storage());
    try {
        (void)PaddedArrays::createZeroCopyView(rows, 257, {1, 256});
        FAIL();
    } catch (const PaddedArrays::Error& e) {
        EXPECT_EQ(e.kind(), PaddedArrays::PaddedArrayError::invalidShape);
    }
}

TEST(AlignedArrays, CopiesFollowTheLogicalLayout) {
    // Rows of 10 sit 16 apart: the eleventh value starts the second row.
    auto padded = PaddedArrays::createAlignedArray({2, 10}, Type::float32, true);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 10; ++column) {
            padded.as<float>()[row * 16 + column] = static_cast<float>(row * 10 + column);
        }
    }
    auto target = PaddedArrays::createAlignedArray({2, 10}, Type::float32, true);
    std::vector<float> storage(20);
    // The empty shared pointer means this tensor owns nothing, so the vector has to outlive it.
    // Its strides are dense: the second row starts at 10 and not at 16.
    Tensor plain(std::shared_ptr<void>(), storage.data(), {2, 10}, {10, 1}, Type::float32);
    PaddedArrays::strideAwareCopy(padded, plain);
    EXPECT_EQ(storage[9], 9.0f);
    EXPECT_EQ(storage[10], 10.0f);
    PaddedArrays::strideAwareCopy(plain, target);
    EXPECT_EQ(target.as<float>()[16], 10.0f);
    // Slot 10 is padding between the rows, which the copy leaves alone.
    EXPECT_EQ(target.as<float>()[10], 0.0f);
    auto flat = PaddedArrays::createAlignedArray({16}, Type::float32, true);
    // The shapes must match; {16} is refused although it has fewer elements than the source.
    EXPECT_THROW(PaddedArrays::strideAwareCopy(plain, flat), std::invalid_argument);

    auto half = PaddedArrays::convertToFloat16(padded);
    // The half-float result keeps rows 16 elements apart. Input that is already float16 is
    // refused.
    EXPECT_EQ(static_cast<float>(half.as<_Float16>()[16]), 10.0f);
    EXPECT_THROW((void)PaddedArrays::convertToFloat16(half), PaddedArrays::Error);
}

TEST(TensorMaps, Chain) {
    auto a = PaddedArrays::createAlignedArray({1, 4}, Type::float32, true);
    ZeroCopyTensorMap outputs({{"embedding", a}});
    EXPECT_EQ(outputs.featureNames(), (std::set<std::string>{"embedding"}));
    // An unknown output name gives a null pointer and no exception. A known one gives a new map
    // whose entry points at the same data under the new name.
    EXPECT_EQ(ZeroCopyTensorMap::chain(outputs, "missing", "input"), nullptr);
    auto chained = ZeroCopyTensorMap::chain(outputs, "embedding", "input");
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(chained->featureValue("input")->data(), a.data());
}

TEST(ArrayFill, ValuesOfEveryType) {
    auto half = PaddedArrays::createAlignedArray({2, 3}, Type::float16, false);
    half.fill(1.0);
    // Row stride is 16 elements for half floats too, so 16 + 2 is the last value of the second
    // row.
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

// Encoder frames round up in steps of 1280 samples: 1280 gives 1 and 1281 gives 2. A leading space
// or word-boundary mark (U+2581) does not stop a token from counting as punctuation.
TEST(ASRConstants, Helpers) {
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(1281), 2);
    EXPECT_EQ(ASRConstants::calculateEncoderFrames(1280), 1);
    EXPECT_EQ(ASRConstants::minimumRequiredSamples(16000), 4800);
    EXPECT_EQ(ASRConstants::punctuationTokenIds({{5, "\u2581."}, {6, "?"}, {7, "a"}, {8, " !"}}),
              (std::vector<int>{5, 6, 8}));
}

} // namespace
} // namespace pelnor::speech
