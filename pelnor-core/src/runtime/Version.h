#pragma once

#include <string>

namespace pelnor {

// The core library's version, "0.1.0".
std::string core_version();

} // namespace pelnor
