#pragma once

#include "runtime/Utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 helpers of the language-model client. Sizes are counted in scalar values; white space
// and letters follow ICU's Unicode tables. Ill-formed input never fails: each maximal
// ill-formed subsequence reads as one U+FFFD. Every function is pure and thread-safe.
namespace pelnor::llm {

// `bytes` with every ill-formed sequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Decodes the scalar value at `pos` and moves `pos` past it.
char32_t next_char(std::string_view text, std::size_t& pos);

[[nodiscard]] std::size_t char_count(std::string_view text);

// The first `chars` scalar values of `text` (all of it when it is shorter).
[[nodiscard]] std::string_view first_chars(std::string_view text, std::size_t chars);

// Unicode White_Space and Alphabetic.
[[nodiscard]] bool is_white_space(char32_t c);
[[nodiscard]] bool is_alphabetic(char32_t c);

[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// Full Unicode lower-casing, independent of any locale.
[[nodiscard]] std::string to_lower(std::string_view text);

// Only the ASCII letters lower-cased.
[[nodiscard]] std::string ascii_lower(std::string_view text);

} // namespace pelnor::llm
