#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

// The JSON forms of the knowledge base's files: an exact writer and a strict reader.
namespace pelnor::kb {

// Appends `text` as a JSON string: quotation mark and backslash escaped, control characters
// as \b \t \n \f \r or \u00xx (lowercase hex), everything else as raw UTF-8.
void append_json_string(std::string& out, std::string_view text);

// Parses one JSON document, refusing what a lenient reader would let through: a member named
// twice in one object, anything but white space after the value, ill-formed text.
[[nodiscard]] std::optional<nlohmann::json> parse_strict_json(std::string_view text);

// An unsigned integer member of at most `maxValue`, written without fraction or exponent.
[[nodiscard]] std::optional<uint64_t> json_unsigned(const nlohmann::json& value, uint64_t maxValue);

} // namespace pelnor::kb
