/*
 * Scales vectors to signed bytes, writes those as hex digits, and reads such digits back. encode
 * builds on quantize; decode cannot restore the lost scale and divides by the length instead, so
 * only the direction survives, up to rounding.
 */
#include "kb/VecHex.h"

#include <algorithm>
#include <cmath>

namespace pelnor::vec_hex {

// For {0.5, -0.25} the maximum is 0.5, giving 127 and -63.5, which rounds to -64.
std::vector<int8_t> quantize(std::span<const float> vec) {
    float m = 0.0f;
    for (float v : vec) {
        if (!std::isnan(v)) {
            m = std::max(m, std::fabs(v));
        }
    }
    std::vector<int8_t> out(vec.size(), 0);
    if (!(m > 0.0f)) {
        return out;
    }
    for (std::size_t i = 0; i < vec.size(); ++i) {
        float q = vec[i] / m * 127.0f;
        // NaN comes from a NaN component or from infinity over infinity; it keeps the 0 set above,
        // as converting it to an integer is undefined.
        if (std::isnan(q)) {
            continue;
        }
        float r = std::clamp(std::round(q), -128.0f, 127.0f);
        out[i] = static_cast<int8_t>(r);
    }
    return out;
}

std::string encode(const ChunkVector& vec) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(vec.size() * 2);
    for (int8_t q : quantize(vec)) {
        auto byte = static_cast<uint8_t>(q);
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0x0F]);
    }
    return out;
}

namespace {
int nibble(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return 0;
}
} // namespace

std::vector<float> decode(std::string_view text) {
    const std::size_t n = text.size() / 2;
    std::vector<float> out(n);
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // "c0" gives 12 << 4 | 0 = 192, which reads as -64 in int8_t.
        auto byte = static_cast<uint8_t>((nibble(text[2 * i]) << 4) | nibble(text[2 * i + 1]));
        float v = static_cast<float>(static_cast<int8_t>(byte));
        out[i] = v;
        sum += static_cast<double>(v) * v;
    }
    // Also taken for text shorter than two characters.
    if (!(sum > 0)) {
        return {};
    }
    // Single precision, as the stored vectors are compared in f32 components.
    float norm = std::sqrt(static_cast<float>(sum));
    for (float& v : out) {
        v /= norm;
    }
    return out;
}

} // namespace pelnor::vec_hex
