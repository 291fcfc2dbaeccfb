#pragma once

#include <string>

namespace pelnor {

// One search hit: a chunk's place and text, and its score (raw BM25 for keyword search,
// the fused score from 0 to 1 for the hybrid searches).
struct Passage {
    std::string file;
    std::string project;
    std::string heading;
    std::string text;
    double score = 0;

    bool operator==(const Passage&) const = default;
};

} // namespace pelnor
