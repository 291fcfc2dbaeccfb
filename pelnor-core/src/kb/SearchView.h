#pragma once

#include "kb/Bm25.h"
#include "kb/Chunk.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pelnor {

// What the searches read: copies of the searchable chunks (the active projects' in
// active-list order, then the live chunks) with their keyword model, a chunk known by its
// position. Built whole and never changed; the knowledge base swaps in a new one.
class SearchView {
public:
    SearchView() = default;
    explicit SearchView(std::vector<Chunk> chunks);

    [[nodiscard]] std::size_t size() const { return chunks_.size(); }
    [[nodiscard]] const Chunk& chunk(uint32_t position) const { return chunks_[position]; }
    [[nodiscard]] const Bm25& bm25() const { return bm25_; }

    // The number of components of the chunk's vector; 0 when it has none.
    [[nodiscard]] uint32_t dims(uint32_t position) const { return dims_[position]; }

    // (position, cosine) of every chunk whose vector has as many components as `query`,
    // highest first, equal values in view order. Cosines are computed in f64 and are 0
    // when either vector is all zero. Only the best `limit` are kept.
    [[nodiscard]] std::vector<std::pair<uint32_t, double>>
    cosine_ranking(const std::vector<float>& query, std::size_t limit = SIZE_MAX) const;

private:
    // Chunks keep their text here; their vectors move into one flat block, which a search
    // walks front to back.
    std::vector<Chunk> chunks_;
    Bm25 bm25_;
    std::vector<float> vectors_;
    std::vector<std::size_t> offsets_;
    std::vector<uint32_t> dims_;
    std::vector<double> norms_;
};

} // namespace pelnor
