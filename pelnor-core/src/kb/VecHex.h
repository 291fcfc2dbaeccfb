#pragma once

#include "kb/ChunkVector.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The text form of vectors inside "index.json": one signed byte a component, scaled so that
// the largest magnitude becomes 127, as two lowercase hex digits. The scale is not kept.
namespace pelnor::vec_hex {

// The signed byte of each component: v / max|v| * 127 rounded half away from zero, clamped;
// all zero when every component is 0 or NaN. Shared with the vector files.
[[nodiscard]] std::vector<int8_t> quantize(std::span<const float> vec);

// An empty vector gives "".
[[nodiscard]] std::string encode(const ChunkVector& vec);

// Reads byte pairs ("0"-"9", "a"-"f"; any other byte counts 0; a last odd byte is ignored)
// and returns the unit vector, or an empty one when every byte is zero.
[[nodiscard]] std::vector<float> decode(std::string_view text);

} // namespace pelnor::vec_hex
