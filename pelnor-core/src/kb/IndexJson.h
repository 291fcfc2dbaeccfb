#pragma once

#include "kb/Index.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "index.json" and "kb.json": their exact text forms and their strict readers. Pure
// functions, callable from any thread.
namespace pelnor::kb {

// Compact JSON, members in field order ("files", "chunks", "version", "embed_model"), vectors
// in the hex form, a chunk without a vector written without "vec".
[[nodiscard]] std::string index_to_json(const Index& index);
// The same text handed to `sink` in blocks of about a mebibyte, so that a large index is never
// held whole.
void write_index_json(const Index& index, const std::function<void(std::string_view)>& sink);

// Reads an index of any version. Fails, with a reason that callers never show, on a member
// named twice, a missing required member, a value of the wrong type, an integer that is
// negative, too wide or written with a fraction or exponent, or text after the document.
// A "vec" is a hex string or an array of numbers (kept as they are, not normalised).
[[nodiscard]] std::expected<Index, std::string> parse_index(std::string_view text);

// The index stored at `path`, read as parse_index reads its text but a block at a time, so
// that the file's text is never held whole; fails as well when the file cannot be read.
[[nodiscard]] std::expected<Index, std::string> read_index_json(const std::filesystem::path& path);

// "kb.json": {"active": [...]} indented by two spaces, one name a line, no final line break.
[[nodiscard]] std::string active_to_json(const std::vector<std::string>& names);

// The "active" names of a "kb.json", or nothing when the file is invalid.
[[nodiscard]] std::optional<std::vector<std::string>> parse_active(std::string_view text);

} // namespace pelnor::kb
