#pragma once

#include "kb/Bm25.h"
#include "kb/Chunk.h"
#include "kb/ViewSegment.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pelnor {

// What the searches read: copies of the searchable chunks (the active projects' in
// active-list order, then the live chunks) with their keyword model, a chunk known by its
// position. Never changed; the knowledge base swaps in a new one. A view made for new live
// text shares the projects' segment of the view before it.
class SearchView {
public:
    SearchView();
    // One list of chunks, as the projects' part, with no live chunk.
    explicit SearchView(std::vector<Chunk> chunks);
    SearchView(std::shared_ptr<const ViewSegment> projects,
               std::shared_ptr<const ViewSegment> live);

    [[nodiscard]] std::size_t size() const { return projects_->size() + live_->size(); }
    [[nodiscard]] const Chunk& chunk(uint32_t position) const;
    [[nodiscard]] const Bm25& bm25() const { return bm25_; }
    [[nodiscard]] const std::shared_ptr<const ViewSegment>& projects() const { return projects_; }
    [[nodiscard]] const std::shared_ptr<const ViewSegment>& live() const { return live_; }

    // The number of components of the chunk's vector; 0 when it has none.
    [[nodiscard]] uint32_t dims(uint32_t position) const;

    // (position, cosine) of every chunk whose vector has as many components as `query`,
    // highest first, equal values in view order. Cosines are computed in f64 and are 0
    // when either vector is all zero. Only the best `limit` are kept.
    [[nodiscard]] std::vector<std::pair<uint32_t, double>>
    cosine_ranking(const std::vector<float>& query, std::size_t limit = SIZE_MAX) const;

private:
    // Views at least this large are ranked by several threads at once, one a processor,
    // which take pieces of kPieceChunks in turn: small enough that a thread held up by the
    // scheduler delays the ranking by little, large enough to be read at memory speed.
    static constexpr uint32_t kParallelChunks = 16384;
    static constexpr uint32_t kPieceChunks = 1024;

    std::shared_ptr<const ViewSegment> projects_;
    std::shared_ptr<const ViewSegment> live_;
    Bm25 bm25_;
};

} // namespace pelnor
