#pragma once

#include "kb/Chunk.h"
#include "kb/FileMeta.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pelnor {

// One project's stored index ("index.json"). Writers keep `files` and `chunks` in step:
// every document has exactly FileMeta::chunks chunks, and every chunk's file is a key.
struct Index {
    static constexpr uint32_t kVersion = 3;

    std::map<std::string, FileMeta> files;
    std::vector<Chunk> chunks; // grouped by document, in the order they were added
    uint32_t version = kVersion;
    std::string embed_model; // key of the model that made the chunks' vectors; "" when none

    bool operator==(const Index&) const = default;
};

} // namespace pelnor
