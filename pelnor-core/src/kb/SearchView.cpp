#include "kb/SearchView.h"

#include "kb/Ranking.h"
#include "runtime/Runtime.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace pelnor {

namespace {
std::shared_ptr<const ViewSegment> empty_segment() {
    static const auto empty = std::make_shared<const ViewSegment>(std::vector<Chunk>{});
    return empty;
}
std::vector<std::shared_ptr<const KeywordPart>> keyword_parts(const ViewSegment& projects,
                                                              const ViewSegment& live) {
    return {projects.keywords(), live.keywords()};
}

} // namespace

SearchView::SearchView() : SearchView(empty_segment(), empty_segment()) {}

SearchView::SearchView(std::vector<Chunk> chunks)
    : SearchView(std::make_shared<const ViewSegment>(std::move(chunks)), empty_segment()) {}

SearchView::SearchView(std::shared_ptr<const ViewSegment> projects,
                       std::shared_ptr<const ViewSegment> live)
    : projects_(std::move(projects)), live_(std::move(live)),
      bm25_(keyword_parts(*projects_, *live_)) {}

const Chunk& SearchView::chunk(uint32_t position) const {
    const auto first = static_cast<uint32_t>(projects_->size());
    return position < first ? projects_->chunk(position) : live_->chunk(position - first);
}

uint32_t SearchView::dims(uint32_t position) const {
    const auto first = static_cast<uint32_t>(projects_->size());
    return position < first ? projects_->dims(position) : live_->dims(position - first);
}

std::vector<std::pair<uint32_t, double>> SearchView::cosine_ranking(const std::vector<float>& query,
                                                                    std::size_t limit) const {
    if (query.empty()) {
        return {};
    }
    std::vector<double> q(query.begin(), query.end());
    double qsum = 0;
    for (double v : q) {
        qsum += v * v;
    }
    const double qnorm = std::sqrt(qsum);
    const auto total = static_cast<uint32_t>(projects_->size());
    const auto live = static_cast<uint32_t>(live_->size());
    auto rank = [&](uint32_t begin, uint32_t end) {
        return projects_->rank(q, qnorm, begin, end, 0, limit);
    };
    std::vector<std::pair<uint32_t, double>> out;
    if (total < kParallelChunks) {
        out = rank(0, total);
    } else {
        // Every processor takes a stretch of the view, and the best of each stretch are
        // merged. The result is that of one scan.
        struct Stretch {
            uint32_t begin;
            uint32_t end;
            Future<std::vector<std::pair<uint32_t, double>>> best;
        };
        const uint32_t parts =
            std::clamp<uint32_t>(std::thread::hardware_concurrency(), 1, total / kPartChunks);
        std::vector<Stretch> stretches;
        for (uint32_t part = 1; part < parts; ++part) {
            const auto begin = static_cast<uint32_t>(uint64_t(total) * part / parts);
            const auto end = static_cast<uint32_t>(uint64_t(total) * (part + 1) / parts);
            stretches.push_back(
                {begin, end, spawn_blocking([&rank, begin, end] { return rank(begin, end); })});
        }
        out = rank(0, total / parts);
        for (Stretch& stretch : stretches) {
            auto best = stretch.best.get();
            auto part = best ? std::move(*best) : rank(stretch.begin, stretch.end);
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    auto liveBest = live_->rank(q, qnorm, 0, live, total, limit);
    out.insert(out.end(), liveBest.begin(), liveBest.end());
    kb::sort_best_first(out, limit);
    return out;
}

} // namespace pelnor
