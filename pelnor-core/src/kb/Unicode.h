#pragma once

#include "runtime/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

// Unicode helpers of the knowledge base. Text is UTF-8 throughout; sizes are counted in
// scalar values. Every function is pure and may be called from any thread.
namespace pelnor::kb {

// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Decodes the scalar value at `pos` and moves `pos` past it; an ill-formed byte reads as
// U+FFFD and is passed over alone.
char32_t next_char(std::string_view text, std::size_t& pos);

// The number of scalar values of valid UTF-8.
[[nodiscard]] std::size_t char_count(std::string_view text);

// The byte offset of the `chars`-th scalar value, or text.size() when there are fewer.
[[nodiscard]] std::size_t byte_offset_of_char(std::string_view text, std::size_t chars);

// Unicode White_Space.
[[nodiscard]] bool is_white_space(char32_t c);

// `text` without White_Space at both ends, at the start, or at the end.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// Full Unicode lower-casing, independent of any locale.
[[nodiscard]] std::string to_lower(std::string_view text);

} // namespace pelnor::kb
