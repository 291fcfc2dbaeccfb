/*
 * Puts two segments behind one numbering: the projects' chunks come first, the live ones follow,
 * and the keyword model is built from their parts in that same order. Lookups subtract the
 * projects' count to reach a live chunk, and cosine_ranking adds it when it scans them. The two
 * sides must agree, since a position is all that a ranking returns.
 */
#include "kb/SearchView.h"

#include "kb/SegmentScan.h"
#include "kb/TopScores.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace pelnor {

namespace {
std::shared_ptr<const ViewSegment> empty_segment() {
    // Made on first use and then shared by the views with an empty side.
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

// bm25_ reads the members, as the parameters are moved from by then; projects_ and live_ must
// therefore stay declared before it.
SearchView::SearchView(std::shared_ptr<const ViewSegment> projects,
                       std::shared_ptr<const ViewSegment> live)
    : projects_(std::move(projects)), live_(std::move(live)),
      bm25_(keyword_parts(*projects_, *live_)) {}

const Chunk& SearchView::chunk(uint32_t position) const {
    // With 5 project chunks, position 7 is live chunk 2.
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
    kb::TopScores best(limit);
    if (total < kParallelChunks) {
        projects_->score(q, qnorm, 0, total, 0, best);
    } else {
        // One thread a processor, the caller among them.
        SegmentScan::run(projects_, q, qnorm, kPieceChunks,
                         std::max(std::thread::hardware_concurrency(), 1u) - 1, best);
    }
    // Runs after the projects' scan and into the same list, so `limit` holds for both segments
    // together.
    live_->score(q, qnorm, 0, live, total, best);
    return std::move(best).take();
}

} // namespace pelnor
