/*
 * Allocates, views, copies and converts arrays whose rows are padded in memory. The stride
 * calculation is the base of the rest: the allocation size, the default layout of a view and the
 * result of a conversion all follow from it. Sizes are therefore measured as spans, which include
 * padding, and not as element counts. Memory is held by a shared pointer that views share with
 * their source, so it is freed when the last of them goes.
 */
#include "hub/arrays/PaddedArrays.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace pelnor::speech::PaddedArrays {

namespace {

const char* describe(PaddedArrayError kind) {
    switch (kind) {
    case PaddedArrayError::allocationFailed:
        return "Failed to allocate aligned memory.";
    case PaddedArrayError::invalidShape:
        return "Invalid shape for aligned array.";
    case PaddedArrayError::unsupportedDataType:
        return "Unsupported array data type for an aligned memory operation.";
    case PaddedArrayError::invalidArrayBounds:
        return "Array bounds exceeded for zero-copy view.";
    }
    return "Invalid shape for aligned array.";
}

// The outermost stride times the outermost dimension covers the whole block, including the padding
// after the last row.
std::int64_t spanOf(const std::vector<std::int64_t>& shape,
                    const std::vector<std::int64_t>& strides) {
    return shape.empty() ? 0 : strides[0] * shape[0];
}

} // namespace

Error::Error(PaddedArrayError kind) : std::runtime_error(describe(kind)), kind_(kind) {}

// Shape {4, 3, 20} gives strides {96, 32, 1}: 20 is rounded up to 32, then 32 × 3 = 96. Only the
// innermost rows are padded; the outer strides inherit that padding by multiplication.
std::vector<std::int64_t> calculateOptimalStrides(const std::vector<std::int64_t>& shape) {
    const std::size_t n = shape.size();
    std::vector<std::int64_t> strides(n);
    if (n == 0) {
        return strides;
    }
    strides[n - 1] = 1;
    if (n >= 2) {
        strides[n - 2] = (shape[n - 1] + kRowPadding - 1) / kRowPadding * kRowPadding;
        // The condition tests i and then lowers it, so the first pass handles n − 3 and the
        // unsigned counter never goes below 0 inside the body. With two dimensions the loop does
        // not run.
        for (std::size_t i = n - 2; i-- > 0;) {
            strides[i] = strides[i + 1] * shape[i + 1];
        }
    }
    return strides;
}

std::size_t getElementSize(TensorType dataType) {
    switch (dataType) {
    case TensorType::float16:
        return 2;
    case TensorType::float64:
        return 8;
    default:
        return 4;
    }
}

Tensor createAlignedArray(const std::vector<std::int64_t>& shape, TensorType dataType,
                          bool zeroClear) {
    // A dimension of 0 is accepted and gives an array without elements.
    for (auto d : shape) {
        if (d < 0) {
            throw Error(PaddedArrayError::invalidShape);
        }
    }
    auto strides = calculateOptimalStrides(shape);
    std::int64_t elements = spanOf(shape, strides);
    std::size_t bytes = static_cast<std::size_t>(elements) * getElementSize(dataType);
    // std::aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become
    // 128. The minimum of one block gives even an empty array real memory, and a null result then
    // means failure.
    bytes = std::max<std::size_t>(kAlignmentBytes, (bytes + kAlignmentBytes - 1) / kAlignmentBytes *
                                                       kAlignmentBytes);
    void* memory = std::aligned_alloc(kAlignmentBytes, bytes);
    if (memory == nullptr) {
        throw Error(PaddedArrayError::allocationFailed);
    }
    // Clears the padding as well as the elements.
    if (zeroClear) {
        std::memset(memory, 0, bytes);
    }
    // The deleter must be free(), the counterpart of aligned_alloc().
    std::shared_ptr<void> storage(memory, [](void* p) { std::free(p); });
    return Tensor(std::move(storage), memory, shape, std::move(strides), dataType);
}

Tensor createZeroCopyView(const Tensor& source, std::int64_t offset,
                          const std::vector<std::int64_t>& shape,
                          const std::optional<std::vector<std::int64_t>>& strides) {
    auto viewStrides = strides ? *strides : calculateOptimalStrides(shape);
    const std::size_t size = getElementSize(source.dataType());
    std::int64_t viewBytes = spanOf(shape, viewStrides) * static_cast<std::int64_t>(size);
    // Both sides of the bounds check are spans in bytes. A float32 source of shape {4, 10} spans
    // 64 elements, or 256 bytes; a {2, 10} view takes 128, so it fits up to offset 32.
    std::int64_t sourceBytes = source.span() * static_cast<std::int64_t>(size);
    if (offset < 0 || viewStrides.size() != shape.size() ||
        offset * static_cast<std::int64_t>(size) + viewBytes > sourceBytes) {
        throw Error(PaddedArrayError::invalidShape);
    }
    // The offset counts memory elements, not logical ones. The start stays on a 64-byte boundary
    // only if the offset allows it, for example a multiple of 16 for float32 in an aligned source.
    void* start =
        static_cast<unsigned char*>(source.data()) + offset * static_cast<std::int64_t>(size);
    return Tensor(source.storage(), start, shape, std::move(viewStrides), source.dataType());
}

void strideAwareCopy(const Tensor& from, const Tensor& to) {
    if (from.shape() != to.shape() || from.dataType() != to.dataType()) {
        throw std::invalid_argument("strideAwareCopy needs arrays of the same shape and type");
    }
    if (from.shape().empty()) {
        return;
    }
    // Rows are moved with memcpy, which needs the elements of a row side by side.
    if (from.strides().back() != 1 || to.strides().back() != 1) {
        throw std::invalid_argument("strideAwareCopy needs contiguous rows");
    }
    const std::size_t size = getElementSize(from.dataType());
    // With equal layouts one block copy does it all, and row padding is copied along.
    if (from.strides() == to.strides()) {
        std::memcpy(to.data(), from.data(), static_cast<std::size_t>(from.span()) * size);
        return;
    }
    const auto& shape = from.shape();
    const std::size_t dims = shape.size();
    const std::int64_t row = shape.back();
    // One dimension cannot get this far, since both strides would be {1}. A leading dimension of 0
    // makes `rows` 0 and nothing is copied.
    std::int64_t rows = 1;
    for (std::size_t d = 0; d + 1 < dims; ++d) {
        rows *= shape[d];
    }
    std::vector<std::int64_t> index(dims, 0);
    for (std::int64_t r = 0; r < rows; ++r) {
        // Each side finds the row start by its own strides: for shape {2, 10}, row 1 starts at 16
        // in a padded array and at 10 in a dense one.
        std::int64_t fromOffset = 0, toOffset = 0;
        for (std::size_t d = 0; d + 1 < dims; ++d) {
            fromOffset += index[d] * from.strides()[d];
            toOffset += index[d] * to.strides()[d];
        }
        std::memcpy(static_cast<unsigned char*>(to.data()) + toOffset * size,
                    static_cast<const unsigned char*>(from.data()) + fromOffset * size,
                    static_cast<std::size_t>(row) * size);
        // Counts like an odometer over all dimensions but the last: for {2, 3, 8} the index goes
        // (0,0), (0,1), (0,2), (1,0). A dimension that reaches its end returns to 0 and carries
        // into the next outer one.
        for (std::size_t d = dims - 1; d-- > 0;) {
            if (++index[d] < shape[d]) {
                break;
            }
            index[d] = 0;
        }
    }
}

Tensor convertToFloat16(const Tensor& source) {
    if (source.dataType() != TensorType::float32) {
        throw Error(PaddedArrayError::unsupportedDataType);
    }
    // Clearing is skipped because the loop writes every logical element; only row padding is left
    // unset.
    Tensor half = createAlignedArray(source.shape(), TensorType::float16, false);
    const float* from = source.as<float>();
    auto* to = half.as<_Float16>();
    for (std::int64_t i = 0, n = source.count(); i < n; ++i) {
        // Both offsets are looked up separately because the source may have different strides from
        // the new array.
        to[half.offsetOf(i)] = static_cast<_Float16>(from[source.offsetOf(i)]);
    }
    return half;
}

} // namespace pelnor::speech::PaddedArrays
