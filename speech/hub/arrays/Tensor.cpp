/*
 * Implements an array as a shape and strides over shared storage. Elements are numbered in
 * row-major logical order, and offsetOf() turns such a number into a memory position, which lets
 * fill() and copy() step over row padding. Both have a faster path for layouts that allow it.
 * Writing through one tensor changes what others on the same storage see.
 */
#include "hub/arrays/Tensor.h"

#include "hub/arrays/PaddedArrays.h"

#include <cstring>
#include <stdexcept>

namespace pelnor::speech {

Tensor::Tensor(std::shared_ptr<void> storage, void* data, std::vector<std::int64_t> shape,
               std::vector<std::int64_t> strides, TensorType dataType)
    : storage_(std::move(storage)), data_(data), shape_(std::move(shape)),
      strides_(std::move(strides)), dataType_(dataType) {}

std::int64_t Tensor::count() const {
    // An empty shape counts as no elements, not as a scalar, matching span().
    if (shape_.empty()) {
        return 0;
    }
    std::int64_t n = 1;
    for (auto d : shape_) {
        n *= d;
    }
    return n;
}

std::int64_t Tensor::span() const {
    return shape_.empty() ? 0 : strides_[0] * shape_[0];
}

bool Tensor::isDense() const {
    // Shape {2, 16} with strides {16, 1} is dense, while {2, 10} with the same strides is not, as
    // its dense strides are {10, 1}.
    return strides_ == denseStrides(shape_);
}

// Peels off positions from the innermost dimension outwards. For shape {2, 10} with strides {16,
// 1}, index 13 is position 3 in row 1, so the offset is 3 + 16 = 19. No dimension may be 0, as
// each is a divisor; callers looping up to count() meet this.
std::int64_t Tensor::offsetOf(std::int64_t logicalIndex) const {
    std::int64_t offset = 0;
    for (std::size_t d = shape_.size(); d-- > 0;) {
        std::int64_t position = logicalIndex % shape_[d];
        logicalIndex /= shape_[d];
        offset += position * strides_[d];
    }
    return offset;
}

namespace {

template <class T> void fillAll(const Tensor& array, T value) {
    T* data = array.as<T>();
    const std::int64_t n = array.count();
    if (array.isDense()) {
        std::fill(data, data + n, value);
        return;
    }
    for (std::int64_t i = 0; i < n; ++i) {
        data[array.offsetOf(i)] = value;
    }
}

} // namespace

void Tensor::fill(double value) {
    switch (dataType_) {
    case TensorType::float16:
        fillAll(*this, static_cast<_Float16>(value));
        break;
    case TensorType::float32:
        fillAll(*this, static_cast<float>(value));
        break;
    case TensorType::float64:
        fillAll(*this, value);
        break;
    case TensorType::int32:
        // The conversion drops the fraction, so 2.7 fills with 2.
        fillAll(*this, static_cast<std::int32_t>(value));
        break;
    }
}

void Tensor::copy(const Tensor& source) {
    // Shapes may differ and the source may be larger: its first count() elements are taken in
    // logical order, so {2, 10} can fill {4, 5}.
    if (source.dataType_ != dataType_ || source.count() < count()) {
        throw std::invalid_argument("Tensor::copy needs a source of the same type and size");
    }
    const std::size_t size = PaddedArrays::getElementSize(dataType_);
    if (source.shape_ == shape_ && source.strides_ == strides_) {
        // Views can overlap in one storage, which memmove allows and memcpy does not.
        std::memmove(data_, source.data_, static_cast<std::size_t>(span()) * size);
        return;
    }
    const auto* from = static_cast<const unsigned char*>(source.data_);
    auto* to = static_cast<unsigned char*>(data_);
    for (std::int64_t i = 0, n = count(); i < n; ++i) {
        std::memcpy(to + offsetOf(i) * size, from + source.offsetOf(i) * size, size);
    }
}

// Shape {2, 3, 4} gives {12, 4, 1}: each stride is the product of the dimensions inside it,
// without padding.
std::vector<std::int64_t> denseStrides(std::span<const std::int64_t> shape) {
    std::vector<std::int64_t> strides(shape.size());
    std::int64_t stride = 1;
    for (std::size_t d = shape.size(); d-- > 0;) {
        strides[d] = stride;
        stride *= shape[d];
    }
    return strides;
}

} // namespace pelnor::speech
