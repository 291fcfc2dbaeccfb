#pragma once

#include "kb/QueryHits.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pelnor::kb {

// Fuses per-query keyword and vector rankings into one list of (position, score) with
// scores from 0 to 1, best first, at most `k`. Each side keeps, per chunk, its best value
// over the queries: keyword min(score / ideal, 1) of the first 50 hits; vector min-max
// scaled over the first 50 hits. A chunk with a usable vector gets w of its keyword value
// and 1 - w of its vector value; one without competes with its whole keyword value. Equal
// scores go by ascending position. Pure.
[[nodiscard]] std::vector<std::pair<uint32_t, double>>
fuse_any(const std::vector<QueryHits>& hits, std::size_t k,
         const std::function<bool(uint32_t)>& hasVector, double w);

} // namespace pelnor::kb
