#pragma once

#include <cstdint>
#include <string>

namespace pelnor {

// A project as the application lists it.
struct KbProject {
    std::string name;
    uint32_t files = 0;
    uint32_t chunks = 0;
    bool active = false; // searched

    bool operator==(const KbProject&) const = default;
};

} // namespace pelnor
