#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The core's UTF-8 helpers. Sizes are counted in scalar values; white space, letters and
// lower-casing follow ICU's Unicode tables, independent of any locale. Ill-formed input never
// fails: it reads as U+FFFD, by the policy the caller names. Every function is pure and
// thread-safe.
namespace pelnor {

// How a reader takes an ill-formed sequence: one U+FFFD for each maximal ill-formed
// subsequence (the Unicode recommendation, as ICU reads; the policy of text shown and
// logged), or one for each byte (the policy of the knowledge base's word and question
// readers, whose stored indexes count on it).
enum class IllFormed { maximalSubpart, eachByte };

// Appends the UTF-8 encoding of the scalar value `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// Whether `bytes` is well-formed UTF-8 (no surrogates, no overlong forms).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal ill-formed subsequence replaced by U+FFFD.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Decodes the scalar value at `pos` and moves `pos` past it.
char32_t next_char(std::string_view text, std::size_t& pos,
                   IllFormed policy = IllFormed::maximalSubpart);

// The number of scalar values, each ill-formed subsequence counted as one.
[[nodiscard]] std::size_t char_count(std::string_view text);

// The first `chars` scalar values of `text` (all of it when it is shorter).
[[nodiscard]] std::string_view first_chars(std::string_view text, std::size_t chars);

// The byte offset of the `chars`-th scalar value of valid text, or text.size() when there
// are fewer.
[[nodiscard]] std::size_t byte_offset_of_char(std::string_view text, std::size_t chars);

// Unicode White_Space and Alphabetic.
[[nodiscard]] bool is_white_space(char32_t c);
[[nodiscard]] bool is_alphabetic(char32_t c);

// `text` without White_Space (line breaks included) at both ends, at the start, or at the end.
[[nodiscard]] std::string_view trim(std::string_view text);
[[nodiscard]] std::string_view trim_start(std::string_view text);
[[nodiscard]] std::string_view trim_end(std::string_view text);

// Full Unicode lower-casing (ill-formed input read as U+FFFD first).
[[nodiscard]] std::string to_lower(std::string_view text);

// Only the ASCII letters lower-cased.
[[nodiscard]] std::string ascii_lower(std::string_view text);

} // namespace pelnor
