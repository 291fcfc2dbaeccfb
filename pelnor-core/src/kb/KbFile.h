#pragma once

#include <cstdint>
#include <string>

namespace pelnor {

// A document as the application lists it.
struct KbFile {
    std::string name; // relative to the project folder
    std::string project;
    uint64_t size = 0;
    uint32_t chunks = 0;
    uint32_t embedded = 0; // how many of its chunks have a vector

    bool operator==(const KbFile&) const = default;
};

} // namespace pelnor
