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

    [[nodiscard]] std::size_t size() const { return chunks_.size(); }
    // The chunk's text and place; its vector lives in the flat block (vec is empty).
    [[nodiscard]] const Chunk& chunk(uint32_t position) const { return chunks_[position]; }
    [[nodiscard]] uint32_t dims(uint32_t position) const { return dims_[position]; }
    // The keyword statistics, in one or more consecutive parts.
    [[nodiscard]] const std::vector<std::shared_ptr<const KeywordPart>>& keywords() const {
        return keywords_;
    }

    // (position + `offset`, cosine) of the chunks in [begin, end) whose vector has as many
    // components as `query` (in f64, with √Σq² given), best `limit` first.
    [[nodiscard]] std::vector<std::pair<uint32_t, double>> rank(const std::vector<double>& query,
                                                                double queryNorm, uint32_t begin,
                                                                uint32_t end, uint32_t offset,
                                                                std::size_t limit) const;

private:
    std::vector<Chunk> chunks_;
    // A large segment is tokenized in slices on several threads.
    static constexpr std::size_t kSliceChunks = 8192;
    static constexpr std::size_t kMaxSlices = 8;

    std::vector<std::shared_ptr<const KeywordPart>> keywords_;
    // The vectors one after another, walked front to back by every hybrid search.
    std::vector<float> vectors_;
    std::vector<std::size_t> offsets_;
    std::vector<uint32_t> dims_;
    std::vector<double> norms_;
};

} // namespace pelnor
