#pragma once

#include "kb/Chunk.h"
#include "kb/KeywordPart.h"
#include "kb/TopScores.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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

    // Offers `best` (position + `offset`, cosine) for each chunk in [begin, end) whose vector
    // has as many components as `query` (floats widened to f64, with √Σq² given). The cosine
    // is the dot product over the product of the norms, 0 when either norm is 0; the dot
    // product sums component i into running sum i mod 8 in f64, the components after the last
    // whole eight into sum 0, and adds the sums pairwise ((0+1)+(2+3))+((4+5)+(6+7)).
    void score(const std::vector<double>& query, double queryNorm, uint32_t begin, uint32_t end,
               uint32_t offset, kb::TopScores& best) const;

private:
    // Chunks side by side whose vectors lie back to back in memory and have one length, so
    // that a scan reads them as one matrix. The stored indexes keep their vectors in blocks
    // of many chunks, which the view shares rather than copies.
    struct VectorRun {
        uint32_t first;
        uint32_t count;
        uint32_t dims;
        const float* data;
    };

    void take_vectors();

    std::vector<Chunk> chunks_;
    std::shared_ptr<const KeywordPart> keywords_;
    std::vector<VectorRun> runs_;
    std::vector<uint32_t> dims_;
    std::vector<double> norms_;
};

} // namespace pelnor
