#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelnor::kb {

// Whether (position, score) pair `a` ranks before `b`: the higher score, or on equal
// scores the lower position.
inline bool ranks_before(const std::pair<uint32_t, double>& a,
                         const std::pair<uint32_t, double>& b) {
    return a.second > b.second || (a.second == b.second && a.first < b.first);
}

// Sorts (position, score) pairs highest score first, equal scores by ascending position,
// and keeps the first `limit`: what a stable sort of a list in position order gives.
inline void sort_best_first(std::vector<std::pair<uint32_t, double>>& ranking, std::size_t limit) {
    if (limit < ranking.size()) {
        std::partial_sort(ranking.begin(), ranking.begin() + static_cast<std::ptrdiff_t>(limit),
                          ranking.end(), ranks_before);
        ranking.resize(limit);
    } else {
        std::sort(ranking.begin(), ranking.end(), ranks_before);
    }
}

} // namespace pelnor::kb
