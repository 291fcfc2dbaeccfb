#pragma once

#include <cstdint>

namespace pelnor {

// One indexed document of a project, as "index.json" stores it.
struct FileMeta {
    uint64_t size = 0;   // bytes, when it was indexed
    uint32_t chunks = 0; // how many chunks it gave
    uint64_t mtime = 0;  // whole seconds since the Unix epoch; 0 when unknown

    bool operator==(const FileMeta&) const = default;
};

} // namespace pelnor
