#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The tokens of the keyword index: lower-cased words, and for Chinese, Japanese and Korean
// script single characters and pairs of adjacent characters. Pure, callable from any thread.
namespace pelnor::kb {

// The tokens of valid UTF-8 text, in text order, duplicates kept.
[[nodiscard]] std::vector<std::string> tokenize(std::string_view text);

// The same tokens, each handed to `sink` as it is found; the view lives only for the call.
void for_each_token(std::string_view text, const std::function<void(std::string_view)>& sink);

} // namespace pelnor::kb
