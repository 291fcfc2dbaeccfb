/*
 * Merges the keyword and vector hits of several queries into one ranking. Both kinds of score are
 * brought to the range 0 to 1 within their query, the best value per chunk is kept across queries,
 * and the two are then added with weights w and 1 - w.
 */
#include "kb/Fusion.h"

#include <algorithm>
#include <map>

namespace pelnor::kb {

namespace {
constexpr std::size_t kTopHits = 50;
}

std::vector<std::pair<uint32_t, double>> fuse_any(const std::vector<QueryHits>& hits, std::size_t k,
                                                  const std::function<bool(uint32_t)>& hasVector,
                                                  double w) {
    std::map<uint32_t, double> kw;
    std::map<uint32_t, double> vs;
    bool noVectors = true;
    for (const QueryHits& query : hits) {
        // Skips a query without a positive reference score, which would divide by zero.
        if (query.ideal > 0) {
            const std::size_t n = std::min(query.keyword.size(), kTopHits);
            for (std::size_t i = 0; i < n; ++i) {
                auto [position, s] = query.keyword[i];
                double v = std::min(s / query.ideal, 1.0);
                double& slot = kw[position];
                slot = std::max(slot, v);
            }
        }
        if (!query.vector.empty()) {
            noVectors = false;
            const std::size_t n = std::min(query.vector.size(), kTopHits);
            // Hits must come best first: the front and the n-th give the range. With 0.8 and 0.4
            // as its ends, 0.6 scales to 0.5. The floor on the range prevents division by zero
            // when all scores are equal.
            const double hi = query.vector.front().second;
            const double lo = std::min(hi, query.vector[n - 1].second);
            const double range = std::max(hi - lo, 0.000001);
            for (std::size_t i = 0; i < n; ++i) {
                auto [position, c] = query.vector[i];
                double v = std::clamp((c - lo) / range, 0.0, 1.0);
                double& slot = vs[position];
                slot = std::max(slot, v);
            }
        }
    }
    std::map<uint32_t, double> fused;
    for (auto [position, value] : kw) {
        // A chunk without a vector keeps its full keyword value, as it cannot earn the vector
        // share: with w = 0.4, a value of 0.5 counts 0.5 instead of 0.2.
        fused[position] += (noVectors || !hasVector(position)) ? value : w * value;
    }
    for (auto [position, value] : vs) {
        fused[position] += (1.0 - w) * value;
    }
    std::vector<std::pair<uint32_t, double>> out(fused.begin(), fused.end());
    // The map yields ascending positions and the sort is stable, so ties stay in position order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (out.size() > k) {
        out.resize(k);
    }
    return out;
}

} // namespace pelnor::kb
