#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelnor {

// `parts` with `separator` between each two of them.
[[nodiscard]] std::string join(const std::vector<std::string>& parts, std::string_view separator);

} // namespace pelnor
