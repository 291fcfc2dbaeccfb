#pragma once

#include "kb/ChunkText.h"
#include "kb/ChunkVector.h"

#include <cstdint>
#include <string>

namespace pelnor {

// One headed passage of a document, the unit that the knowledge base searches and embeds.
struct Chunk {
    std::string file;    // the document's name relative to its project folder, "/" between parts
    std::string project; // the project's name
    uint32_t idx = 0;    // position within its document, from 0
    ChunkText heading;   // enclosing headings, outermost first, joined by " › "
    ChunkText text;      // never empty, no white space at either end
    ChunkVector vec;     // the embedding vector; empty when the chunk has none

    bool operator==(const Chunk&) const = default;
};

} // namespace pelnor
