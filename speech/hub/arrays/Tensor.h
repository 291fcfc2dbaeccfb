#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pelnor::speech {

// The element types of a model array.
enum class TensorType { float16, float32, float64, int32 };

// A multi-dimensional array of model inputs and outputs: a data pointer, a shape, strides in
// elements, an element type and shared ownership of the memory behind it. Copies and views
// share that memory, which lives as long as the last of them (the "custom deallocator" is the
// owner's deleter). Not synchronised: its users keep to one thread at a time.
class Tensor {
public:
    Tensor() = default;
    Tensor(std::shared_ptr<void> storage, void* data, std::vector<std::int64_t> shape,
           std::vector<std::int64_t> strides, TensorType dataType);

    void* data() const { return data_; }
    template <class T> T* as() const { return static_cast<T*>(data_); }
    const std::vector<std::int64_t>& shape() const { return shape_; }
    const std::vector<std::int64_t>& strides() const { return strides_; }
    TensorType dataType() const { return dataType_; }
    const std::shared_ptr<void>& storage() const { return storage_; }

    // The product of the shape: the number of logical elements.
    std::int64_t count() const;
    // The elements the memory spans: strides[0] × shape[0] (0 for an empty shape).
    std::int64_t span() const;
    // True when the strides are the dense row-major ones of the shape.
    bool isDense() const;
    // The element offset of a logical position (row-major order over the shape).
    std::int64_t offsetOf(std::int64_t logicalIndex) const;

    // Every element becomes `value`.
    void fill(double value);
    // The receiver's elements become the source's, element by element in logical order (one
    // block move when type, shape and strides are equal). Throws std::invalid_argument when
    // the source has fewer elements or another type.
    void copy(const Tensor& source);

    bool operator==(const Tensor& other) const {
        return data_ == other.data_ && shape_ == other.shape_ && strides_ == other.strides_ &&
               dataType_ == other.dataType_;
    }

private:
    std::shared_ptr<void> storage_;
    void* data_ = nullptr;
    std::vector<std::int64_t> shape_;
    std::vector<std::int64_t> strides_;
    TensorType dataType_ = TensorType::float32;
};

// The dense row-major strides of a shape.
std::vector<std::int64_t> denseStrides(std::span<const std::int64_t> shape);

} // namespace pelnor::speech
