#pragma once

#include "agent/CatalogEntry.h"
#include "runtime/CoreError.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The research agent's texts and the readers of its JSON step protocol. Lengths are counted
// in Unicode scalar values. Pure functions, callable from any thread.
namespace pelnor::agent {

// The name of the meeting in progress towards the model, and its project as a source.
inline constexpr std::string_view kLiveName = "本次会议（实时）";
inline constexpr std::string_view kLiveProject = "本次会议";

// The catalog as the model reads it: one line per file with its size, then its outline
// lines indented by four blanks.
[[nodiscard]] std::string catalog_text(const std::vector<CatalogEntry>& entries);

// The system prompt of a run.
[[nodiscard]] std::string system_prompt(bool allowGeneral, std::string_view language);

// The first balanced {...} of the text that parses as a JSON object; braces inside strings
// do not count. None when there is no such object.
[[nodiscard]] std::optional<nlohmann::json> first_json_object(std::string_view text);

// The last `n` characters of the text, or all of it when it is shorter.
[[nodiscard]] std::string tail(std::string_view text, std::size_t n);

// The entry that a name from the model means: exact, then equal ignoring case and a ".md" or
// ".txt" ending, then the only entry that contains it or is contained in it. None when
// nothing matches or the name is ambiguous.
[[nodiscard]] const CatalogEntry* resolve(const std::vector<CatalogEntry>& entries,
                                          std::string_view name);

// The non-blank strings of a JSON string or array, trimmed, in order; anything else gives
// none.
[[nodiscard]] std::vector<std::string> strings(const nlohmann::json* value);

// Whether the error says that the request was too long for the model.
[[nodiscard]] bool too_long(const CoreError& error);

} // namespace pelnor::agent
