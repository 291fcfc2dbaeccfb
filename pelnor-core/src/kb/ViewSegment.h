#pragma once

#include "kb/Chunk.h"
#include "kb/KeywordPart.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace pelnor {

// One run of the search view's chunks (the active projects' chunks, or the live ones) with
// their keyword statistics and their vectors. Built whole and never changed, so that views
// may share a run that did not change.
class ViewSegment {
public:
    explicit ViewSegment(std::vector<Chunk> chunks);
    // The chunks with the keyword statistics of a segment whose headings and texts are theirs,
    // position by position (same_texts), as when only their vectors changed.
    ViewSegment(std::vector<Chunk> chunks, std::shared_ptr<const KeywordPart> keywords);

    [[nodiscard]] std::size_t size() const { return chunks_.size(); }
    [[nodiscard]] const Chunk& chunk(uint32_t position) const { return chunks_[position]; }
    [[nodiscard]] uint32_t dims(uint32_t position) const { return dims_[position]; }
    [[nodiscard]] const std::shared_ptr<const KeywordPart>& keywords() const { return keywords_; }

    // True when `chunks` has this segment's headings and texts at the same positions.
    [[nodiscard]] bool same_texts(const std::vector<Chunk>& chunks) const;

    // (position + `offset`, cosine) of the chunks in [begin, end) whose vector has as many
    // components as `query` (in f64, with √Σq² given), best `limit` first.
    [[nodiscard]] std::vector<std::pair<uint32_t, double>> rank(const std::vector<double>& query,
                                                                double queryNorm, uint32_t begin,
                                                                uint32_t end, uint32_t offset,
                                                                std::size_t limit) const;

private:
    void take_vectors();

    // The chunks share their vectors with the stored indexes'; a hybrid search walks the
    // vectors in view order, which is each index's block front to back.
    std::vector<Chunk> chunks_;
    std::shared_ptr<const KeywordPart> keywords_;
    std::vector<const float*> vectors_;
    std::vector<uint32_t> dims_;
    std::vector<double> norms_;
};

} // namespace pelnor
