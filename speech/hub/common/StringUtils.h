#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace pelnor::speech::StringUtils {

// The edit distance of two sequences: insertions, deletions and substitutions count 1 each.
template <class T>
std::size_t levenshteinDistance(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.empty()) {
        return b.size();
    }
    if (b.empty()) {
        return a.size();
    }
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

// The edit distance of two UTF-8 texts, compared by user-perceived characters.
std::size_t levenshteinDistance(std::string_view a, std::string_view b);

} // namespace pelnor::speech::StringUtils
