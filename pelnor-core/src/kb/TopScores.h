#pragma once

#include "kb/Ranking.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelnor::kb {

// The best `limit` of the (position, score) pairs offered, by ranks_before. Positions are
// unique, so the pairs kept do not depend on the order of the offers: scans split in any way
// and merged give what one scan gives. The worst kept pair sits at the heap's front, so that a
// scan's memory is its limit and not its length. Not thread-safe; one a scanning thread.
class TopScores {
public:
    explicit TopScores(std::size_t limit) : limit_(limit) {}

    [[nodiscard]] std::size_t limit() const { return limit_; }

    void offer(uint32_t position, double score) {
        const std::pair<uint32_t, double> scored(position, score);
        if (kept_.size() < limit_) {
            kept_.push_back(scored);
            std::push_heap(kept_.begin(), kept_.end(), ranks_before);
        } else if (limit_ != 0 && ranks_before(scored, kept_.front())) {
            std::pop_heap(kept_.begin(), kept_.end(), ranks_before);
            kept_.back() = scored;
            std::push_heap(kept_.begin(), kept_.end(), ranks_before);
        }
    }

    void merge(const TopScores& other) {
        for (auto [position, score] : other.kept_) {
            offer(position, score);
        }
    }

    // The pairs kept, best first.
    [[nodiscard]] std::vector<std::pair<uint32_t, double>> take() && {
        std::sort_heap(kept_.begin(), kept_.end(), ranks_before);
        return std::move(kept_);
    }

private:
    std::size_t limit_;
    std::vector<std::pair<uint32_t, double>> kept_;
};

} // namespace pelnor::kb
