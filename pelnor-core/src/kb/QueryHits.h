#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace pelnor {

// One query's rankings over the search view, the input of the fusion.
struct QueryHits {
    std::vector<std::pair<uint32_t, double>> keyword; // (position, BM25 score), best first
    std::vector<std::pair<uint32_t, double>> vector; // (position, cosine), best first; may be empty
    double ideal = 0;                                // the query's reference score
};

} // namespace pelnor
