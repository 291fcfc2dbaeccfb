#pragma once

#include "kb/Chunk.h"

#include <string>
#include <string_view>
#include <vector>

// Cutting documents into headed chunks. Pure functions, callable from any thread.
namespace pelnor::kb {

inline constexpr std::size_t kChunkTargetChars = 600;
inline constexpr std::size_t kLongParagraphChars = 900;
inline constexpr std::string_view kHeadingSeparator = " › ";

// The text without its first "## 问答 / Q&A" block (the line itself up to the next level-2
// heading), or the text unchanged when it has none.
[[nodiscard]] std::string strip_qa_block(std::string_view text);

// The chunks of one document, in text order with idx 0, 1, 2...: paragraphs gathered up to
// about 600 characters under their heading path; a paragraph over 900 characters that a
// blank line ends is cut into pieces. Sizes count Unicode scalar values. A text of white
// space only gives no chunk. `text` must be valid UTF-8.
[[nodiscard]] std::vector<Chunk> chunk_document(std::string_view project, std::string_view file,
                                                std::string_view text);

} // namespace pelnor::kb
