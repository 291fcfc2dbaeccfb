#pragma once

#include "kb/ChunkKey.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace pelnor {

// What one read of the shared folder found: unit vectors by chunk key from the other
// devices' folders and from this device's own, and how many of the other devices' files
// gave at least one vector.
struct SharedVectors {
    std::unordered_map<kb::ChunkKey, std::vector<float>, kb::ChunkKeyHash> others;
    std::unordered_map<kb::ChunkKey, std::vector<float>, kb::ChunkKeyHash> own;
    uint64_t other_files = 0;
};

} // namespace pelnor
