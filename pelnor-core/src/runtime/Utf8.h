#pragma once

#include <string>

namespace pelnor {

// Appends the UTF-8 encoding of the scalar value `c` to `out`. Shared by the modules that
// build text character by character; each keeps its own reading rules for ill-formed input.
void append_utf8(std::string& out, char32_t c);

} // namespace pelnor
