/*
 * Creates zero-filled tensors and reads tensors back as floats. The type field decides which of
 * the three vectors is used, and halfToFloat widens the binary16 values one at a time.
 */
#include "diarization/ModelTensor.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pelnor::speech {

namespace {

// An empty shape counts as one element, a scalar. A zero or negative dimension makes the count 0,
// since casting a negative one to an unsigned size would give a huge number.
std::size_t countOf(const std::vector<std::int64_t>& shape) {
    std::size_t count = 1;
    for (auto d : shape) {
        count *= d > 0 ? static_cast<std::size_t>(d) : 0;
    }
    return count;
}

} // namespace

ModelTensor ModelTensor::zeros(std::vector<std::int64_t> shape) {
    ModelTensor tensor{.type = ElementType::float32, .shape = std::move(shape)};
    tensor.floats.assign(countOf(tensor.shape), 0.0F);
    return tensor;
}

ModelTensor ModelTensor::int32Zeros(std::vector<std::int64_t> shape) {
    ModelTensor tensor{.type = ElementType::int32, .shape = std::move(shape)};
    tensor.ints.assign(countOf(tensor.shape), 0);
    return tensor;
}

// Counts the values actually stored, not the product of the shape.
std::size_t ModelTensor::elementCount() const {
    switch (type) {
    case ElementType::float32:
        return floats.size();
    case ElementType::float16:
        return halves.size();
    case ElementType::int32:
        return ints.size();
    }
    return 0;
}

std::vector<float> ModelTensor::toFloats() const {
    switch (type) {
    case ElementType::float32:
        return floats;
    case ElementType::float16: {
        std::vector<float> out(halves.size());
        std::transform(halves.begin(), halves.end(), out.begin(), halfToFloat);
        return out;
    }
    case ElementType::int32:
        return std::vector<float>(ints.begin(), ints.end());
    }
    return {};
}

std::string ModelTensor::describe() const {
    std::string text = type == ElementType::float32   ? "float32["
                       : type == ElementType::float16 ? "float16["
                                                      : "int32[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(shape[i]);
    }
    return text + "]";
}

float halfToFloat(std::uint16_t bits) {
    const std::uint32_t sign = (bits & 0x8000U) << 16;
    const std::uint32_t exponent = (bits >> 10) & 0x1FU;
    const std::uint32_t mantissa = bits & 0x3FFU;
    if (exponent == 0) {
        // Zero and subnormals have no implicit leading one: the value is mantissa × 2^-24.
        // Negating the float keeps the sign of -0.
        const float value = std::ldexp(static_cast<float>(mantissa), -24);
        return sign ? -value : value;
    }
    if (exponent == 0x1F) {
        // A zero mantissa gives infinity; any other gives NaN with its payload bits kept.
        return std::bit_cast<float>(sign | 0x7F800000U | (mantissa << 13));
    }
    // 112 is the difference of the exponent biases, 127 - 15. For 0x3C00 the exponent 15 becomes
    // 127, which gives 1.0.
    return std::bit_cast<float>(sign | ((exponent + 112) << 23) | (mantissa << 13));
}

} // namespace pelnor::speech
