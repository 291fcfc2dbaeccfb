/*
 * Shares one scan between the calling thread and pool helpers through a SegmentScan that they own
 * jointly. Threads draw piece numbers from next_, score into private lists, merge these under
 * mutex_ and then add their pieces to finished_. The caller takes part as well, so the scan
 * completes even if no helper ever starts, and it reads the result once all pieces are counted.
 */
#include "kb/SegmentScan.h"

#include "runtime/Runtime.h"

#include <algorithm>

namespace pelnor {

// The query is copied, since a late helper may outlive the caller's. Pieces round up: 2500 rows by
// 1024 give 3.
SegmentScan::SegmentScan(std::shared_ptr<const ViewSegment> segment,
                         const std::vector<double>& query, double queryNorm, uint32_t pieceChunks,
                         std::size_t limit)
    : segment_(std::move(segment)), query_(query), queryNorm_(queryNorm),
      rows_(static_cast<uint32_t>(segment_->size())),
      pieces_(std::max<uint32_t>(1, (rows_ + pieceChunks - 1) / pieceChunks)), best_(limit) {}

void SegmentScan::run(std::shared_ptr<const ViewSegment> segment, const std::vector<double>& query,
                      double queryNorm, uint32_t pieceChunks, uint32_t helpers,
                      kb::TopScores& best) {
    auto scan = std::make_shared<SegmentScan>(std::move(segment), query, queryNorm, pieceChunks,
                                              best.limit());
    // The caller is one of the threads, and pieces_ is at least 1, so this cannot wrap.
    helpers = std::min(helpers, scan->pieces_ - 1);
    for (uint32_t i = 0; i < helpers; ++i) {
        spawn_blocking([scan] { scan->take_part(); });
    }
    scan->take_part();
    for (uint32_t done; (done = scan->finished_.load(std::memory_order_acquire)) < scan->pieces_;) {
        scan->finished_.wait(done, std::memory_order_acquire);
    }
    // A helper that got no piece may still be merging its empty list.
    std::lock_guard lock(scan->mutex_);
    if (scan->failed_) {
        std::rethrow_exception(scan->failed_);
    }
    best.merge(scan->best_);
}

void SegmentScan::take_part() {
    kb::TopScores mine(best_.limit());
    uint32_t taken = 0;
    try {
        for (;;) {
            // Relaxed is enough to hand out each number once; mutex_ and finished_ publish the
            // results.
            const uint32_t piece = next_.fetch_add(1, std::memory_order_relaxed);
            if (piece >= pieces_) {
                break;
            }
            ++taken;
            // 2500 rows in 3 pieces give 0-833, 833-1666 and 1666-2500, without gap or overlap.
            // The product is taken in 64 bits because it can pass 32.
            const auto begin = static_cast<uint32_t>(uint64_t{rows_} * piece / pieces_);
            const auto end = static_cast<uint32_t>(uint64_t{rows_} * (piece + 1) / pieces_);
            segment_->score(query_, queryNorm_, begin, end, 0, mine);
        }
        // Must come before the count below, or the caller could read best_ without these pairs.
        std::lock_guard lock(mutex_);
        best_.merge(mine);
    } catch (...) {
        std::lock_guard lock(mutex_);
        failed_ = std::current_exception();
    }
    // The pieces it took count as finished even when one failed, so that the caller stops
    // waiting; the last one wakes it.
    if (taken != 0 && finished_.fetch_add(taken, std::memory_order_acq_rel) + taken == pieces_) {
        finished_.notify_all();
    }
}

} // namespace pelnor
