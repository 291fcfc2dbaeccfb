#pragma once

#include "kb/TopScores.h"
#include "kb/ViewSegment.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace pelnor {

// The vector scan of a large segment by several threads at once. The segment is cut into
// pieces of `pieceChunks`, and every thread taking part takes the next piece until none is
// left, so that a thread that starts late or is held up by the scheduler leaves its share to
// the others. Each keeps its own best and merges them at its end: the result is that of one
// scan (see TopScores).
class SegmentScan {
public:
    // Offers `best` what segment->score over all of `segment` would, from the calling thread
    // and up to `helpers` threads of the blocking pool. Rethrows what a piece's scoring threw.
    static void run(std::shared_ptr<const ViewSegment> segment, const std::vector<double>& query,
                    double queryNorm, uint32_t pieceChunks, uint32_t helpers, kb::TopScores& best);

    // Used by run; a helper that starts after the scan ended holds it until then.
    SegmentScan(std::shared_ptr<const ViewSegment> segment, const std::vector<double>& query,
                double queryNorm, uint32_t pieceChunks, std::size_t limit);

private:
    void take_part();

    const std::shared_ptr<const ViewSegment> segment_;
    const std::vector<double> query_;
    const double queryNorm_;
    const uint32_t rows_;
    const uint32_t pieces_;
    std::atomic<uint32_t> next_{0};
    std::atomic<uint32_t> finished_{0};
    std::mutex mutex_;
    kb::TopScores best_;
    std::exception_ptr failed_;
};

} // namespace pelnor
