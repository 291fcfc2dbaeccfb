#pragma once

#include <string>
#include <string_view>

namespace pelnor {

// Clock-time references are the ten characters "(HH:MM:SS)"; a time link is
// "[HH:MM:SS](pelnor://t/{unix seconds})".

// `text` with every reference that can be placed on the local calendar day of `base`
// (Unix seconds) replaced by its time link. A reference whose time is out of range, or is
// skipped or repeated on that day by a daylight-saving change, stays as written.
[[nodiscard]] std::string link_times(std::string_view text, double base);

// `text` with "[HH:MM:SS]" and "（HH:MM:SS）" written as references; a bracketed time
// followed by "(" is the text of a link and stays.
[[nodiscard]] std::string paren_times(std::string_view text);

// `text` without the references whose time does not begin a "[HH:MM:SS] …" line of
// `source`.
[[nodiscard]] std::string known_times(std::string_view text, std::string_view source);

} // namespace pelnor
