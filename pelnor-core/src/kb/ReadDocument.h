#pragma once

#include "kb/Chunk.h"
#include "kb/FileMeta.h"

#include <string>
#include <vector>

namespace pelnor {

// A document read and chunked from disk, ready to enter its project's index.
struct ReadDocument {
    std::string name;
    FileMeta meta;
    std::vector<Chunk> chunks; // without vectors
};

} // namespace pelnor
