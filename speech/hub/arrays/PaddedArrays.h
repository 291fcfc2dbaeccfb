#pragma once

#include "hub/arrays/Tensor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pelnor::speech {

// Model arrays laid out the way the speech models were tuned for: memory on 64-byte
// boundaries and the innermost rows padded to 16 elements. Static operations, safe from any
// thread; the arrays themselves are not synchronised.
namespace PaddedArrays {

inline constexpr std::size_t kAlignmentBytes = 64;
inline constexpr std::int64_t kRowPadding = 16;

enum class PaddedArrayError {
    allocationFailed,
    invalidShape,
    unsupportedDataType,
    invalidArrayBounds
};

// An PaddedArrayError as an exception; what() is its description.
class Error : public std::runtime_error {
public:
    explicit Error(PaddedArrayError kind);
    PaddedArrayError kind() const { return kind_; }

private:
    PaddedArrayError kind_;
};

// stride[n−1] = 1, stride[n−2] = shape[n−1] rounded up to 16, stride[i] = stride[i+1] ×
// shape[i+1]; one dimension is not padded; an empty shape has no strides.
std::vector<std::int64_t> calculateOptimalStrides(const std::vector<std::int64_t>& shape);
// 2 for float16, 8 for float64, 4 otherwise.
std::size_t getElementSize(TensorType dataType);

// A new array with those strides on memory aligned to 64 bytes, at least 64 bytes long.
// Throws Error(invalidShape) for a negative dimension, Error(allocationFailed) when no memory
// can be had.
Tensor createAlignedArray(const std::vector<std::int64_t>& shape, TensorType dataType,
                          bool zeroClear);

// A view sharing the source's memory from `offset` elements on; it keeps that memory alive.
// Throws Error(invalidShape) when it does not fit inside the source.
Tensor createZeroCopyView(const Tensor& source, std::int64_t offset,
                          const std::vector<std::int64_t>& shape,
                          const std::optional<std::vector<std::int64_t>>& strides = {});

// Copies every element into an array of the same shape and type, row by row when the strides
// differ. Throws std::invalid_argument for arrays of different shapes or types, or with an
// innermost stride other than 1.
void strideAwareCopy(const Tensor& from, const Tensor& to);

// A new aligned float16 array of the same shape with the values rounded to nearest. Throws
// Error(unsupportedDataType) for anything but float32.
Tensor convertToFloat16(const Tensor& source);

} // namespace PaddedArrays

} // namespace pelnor::speech
