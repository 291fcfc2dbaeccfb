#pragma once

#include <string>
#include <string_view>

namespace pelnor {

// `text` with the speaker name `old` renamed to `new_name`. Nothing changes when `old` has
// fewer than 2 characters or equals `new_name`. An occurrence whose first character is an
// ASCII letter or digit preceded by one, or whose last is one followed by one, is part of a
// longer word and stays.
[[nodiscard]] std::string replace_name(std::string_view text, std::string_view old,
                                       std::string_view new_name);

} // namespace pelnor
