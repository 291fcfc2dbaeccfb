#include "kb/SearchView.h"

#include "kb/Ranking.h"

#include <algorithm>
#include <cmath>

namespace pelnor {

SearchView::SearchView(std::vector<Chunk> chunks) : chunks_(std::move(chunks)), bm25_(chunks_) {
    std::size_t total = 0;
    for (const Chunk& chunk : chunks_) {
        total += chunk.vec.size();
    }
    vectors_.reserve(total);
    offsets_.reserve(chunks_.size());
    dims_.reserve(chunks_.size());
    norms_.reserve(chunks_.size());
    for (Chunk& chunk : chunks_) {
        offsets_.push_back(vectors_.size());
        dims_.push_back(static_cast<uint32_t>(chunk.vec.size()));
        double sum = 0;
        for (float v : chunk.vec) {
            sum += static_cast<double>(v) * static_cast<double>(v);
        }
        norms_.push_back(std::sqrt(sum));
        vectors_.insert(vectors_.end(), chunk.vec.begin(), chunk.vec.end());
        chunk.vec = {};
    }
}

std::vector<std::pair<uint32_t, double>> SearchView::cosine_ranking(const std::vector<float>& query,
                                                                    std::size_t limit) const {
    std::vector<std::pair<uint32_t, double>> out;
    if (query.empty()) {
        return out;
    }
    const std::size_t n = query.size();
    std::vector<double> q(query.begin(), query.end());
    double qsum = 0;
    for (double v : q) {
        qsum += v * v;
    }
    const double qnorm = std::sqrt(qsum);
    for (uint32_t position = 0; position < chunks_.size(); ++position) {
        if (dims_[position] != n) {
            continue;
        }
        const float* c = vectors_.data() + offsets_[position];
        // Four running sums so that the loop vectorises without reassociating one sum.
        double d0 = 0, d1 = 0, d2 = 0, d3 = 0;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            d0 += q[i] * static_cast<double>(c[i]);
            d1 += q[i + 1] * static_cast<double>(c[i + 1]);
            d2 += q[i + 2] * static_cast<double>(c[i + 2]);
            d3 += q[i + 3] * static_cast<double>(c[i + 3]);
        }
        for (; i < n; ++i) {
            d0 += q[i] * static_cast<double>(c[i]);
        }
        const double dot = (d0 + d1) + (d2 + d3);
        const double norm = qnorm * norms_[position];
        out.emplace_back(position, qsum == 0 || norms_[position] == 0 ? 0.0 : dot / norm);
    }
    kb::sort_best_first(out, limit);
    return out;
}

} // namespace pelnor
