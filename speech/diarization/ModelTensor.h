#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelnor::speech {

// A dense tensor passed to or taken from a model: its shape and its values in row-major
// order, in one of the element types the speech models use. A plain value; only the vector
// of its own type is used (halves hold IEEE 754 binary16 bits).
struct ModelTensor {
    enum class ElementType { float32, float16, int32 };

    ElementType type = ElementType::float32;
    std::vector<std::int64_t> shape;
    std::vector<float> floats;
    std::vector<std::int32_t> ints;
    std::vector<std::uint16_t> halves;

    // Zero-filled tensors of a shape.
    static ModelTensor zeros(std::vector<std::int64_t> shape);
    static ModelTensor int32Zeros(std::vector<std::int64_t> shape);

    std::size_t elementCount() const;
    // The values as floats: float32 as they are, float16 widened, int32 converted.
    std::vector<float> toFloats() const;
    // "float32[3, 256]" for messages.
    std::string describe() const;
};

// Widens IEEE 754 binary16 bits to a float, subnormals, infinities and NaN included.
float halfToFloat(std::uint16_t bits);

} // namespace pelnor::speech
