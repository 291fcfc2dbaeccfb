#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turning a language model's free-form answer about a caption line into one clean line: tags,
// answer labels, notes on the input and comments in brackets come out, and answers that are
// commentary rather than caption text are recognised. Texts are UTF-8 (ill-formed bytes read
// as U+FFFD). Pure; any thread.
namespace pelnor {

// "\n\nGlossary (canonical | misheard forms):\n" and up to 80 trimmed, non-empty entries, one
// a line; "" when there are none.
[[nodiscard]] std::string glossary_section(const std::vector<std::string>& glossary);

// What the first "<tag>" holds, up to "</tag>" (or an unfinished closing tag at the end), cut
// before any "<translation>" or "<source>" inside, trimmed; absent without "<tag>".
[[nodiscard]] std::optional<std::string> extract_tag(std::string_view text, std::string_view tag);

// `text` without its "<tag>…</tag>" blocks; an unclosed block runs to the end.
[[nodiscard]] std::string strip_blocks(std::string_view text, std::string_view tag);

// `text` without an unfinished closing tag of translation, source or notes ("</transl") at its
// end, and without trailing white space.
[[nodiscard]] std::string strip_partial_close(std::string_view text);

// The share of letters whose code point is above U+2E7F among all letters; 0 without letters.
[[nodiscard]] double cjk_share(std::string_view text);

// Whether `text` is a remark about the input or the task ("Note: …", "根据上下文…") rather than
// caption text.
[[nodiscard]] bool looks_like_commentary(std::string_view text);

// One line of translation out of a model's reply for the language `target`.
[[nodiscard]] std::string clean_translation(std::string_view reply, std::string_view target);

} // namespace pelnor
