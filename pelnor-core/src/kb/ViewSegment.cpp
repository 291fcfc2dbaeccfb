#include "kb/ViewSegment.h"

#include "kb/Ranking.h"

#include <algorithm>
#include <cmath>

namespace pelnor {

namespace {

// The dot product in f64 of a query and a stored f32 vector, with eight running sums so that
// the loop runs in vector registers.
[[gnu::always_inline]] inline double dot_product_body(const double* q, const float* c,
                                                      std::size_t n) {
    double acc[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::size_t j = 0; j < 8; ++j) {
            acc[j] += q[i + j] * static_cast<double>(c[i + j]);
        }
    }
    for (; i < n; ++i) {
        acc[0] += q[i] * static_cast<double>(c[i]);
    }
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

double dot_product_portable(const double* q, const float* c, std::size_t n) {
    return dot_product_body(q, c, n);
}

__attribute__((target("avx2"))) double dot_product_avx2(const double* q, const float* c,
                                                        std::size_t n) {
    return dot_product_body(q, c, n);
}

using DotProduct = double (*)(const double*, const float*, std::size_t);

// The AVX2 build where the processor has it, chosen at the first search rather than by the
// loader: code the loader runs to choose (an ifunc resolver) runs before the thread
// sanitizer's runtime is ready, and the sanitizer build crashed on start.
DotProduct dot_product() {
    static const DotProduct chosen =
        __builtin_cpu_supports("avx2") ? dot_product_avx2 : dot_product_portable;
    return chosen;
}

} // namespace

ViewSegment::ViewSegment(std::vector<Chunk> chunks)
    : chunks_(std::move(chunks)), keywords_(std::make_shared<const KeywordPart>(chunks_)) {
    take_vectors();
}

ViewSegment::ViewSegment(std::vector<Chunk> chunks, std::shared_ptr<const KeywordPart> keywords)
    : chunks_(std::move(chunks)), keywords_(std::move(keywords)) {
    take_vectors();
}

bool ViewSegment::same_texts(const std::vector<Chunk>& chunks) const {
    if (chunks.size() != chunks_.size()) {
        return false;
    }
    // Copies of a chunk share its strings, so an unchanged chunk is told by its storage
    // without reading its bytes.
    auto same = [](const ChunkText& a, const ChunkText& b) {
        return &a.str() == &b.str() || a == b;
    };
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (!same(chunks[i].heading, chunks_[i].heading) ||
            !same(chunks[i].text, chunks_[i].text)) {
            return false;
        }
    }
    return true;
}

void ViewSegment::take_vectors() {
    vectors_.reserve(chunks_.size());
    dims_.reserve(chunks_.size());
    norms_.reserve(chunks_.size());
    for (const Chunk& chunk : chunks_) {
        vectors_.push_back(chunk.vec.data());
        dims_.push_back(static_cast<uint32_t>(chunk.vec.size()));
        double sum = 0;
        for (float v : chunk.vec) {
            sum += static_cast<double>(v) * static_cast<double>(v);
        }
        norms_.push_back(std::sqrt(sum));
    }
}

std::vector<std::pair<uint32_t, double>> ViewSegment::rank(const std::vector<double>& query,
                                                           double queryNorm, uint32_t begin,
                                                           uint32_t end, uint32_t offset,
                                                           std::size_t limit) const {
    std::vector<std::pair<uint32_t, double>> out;
    const std::size_t n = query.size();
    const DotProduct dot_of = dot_product();
    // Only the best `limit` so far are kept, the worst of them at the heap's front, so that a
    // scan's memory is its limit and not its stretch.
    const bool bounded = limit < end - begin;
    if (bounded) {
        out.reserve(limit);
    }
    for (uint32_t position = begin; position < end; ++position) {
        if (dims_[position] != n) {
            continue;
        }
        const double dot = dot_of(query.data(), vectors_[position], n);
        const double norm = queryNorm * norms_[position];
        const std::pair<uint32_t, double> scored(
            position + offset, queryNorm == 0 || norms_[position] == 0 ? 0.0 : dot / norm);
        if (!bounded || out.size() < limit) {
            out.push_back(scored);
            if (bounded) {
                std::push_heap(out.begin(), out.end(), kb::ranks_before);
            }
        } else if (limit != 0 && kb::ranks_before(scored, out.front())) {
            std::pop_heap(out.begin(), out.end(), kb::ranks_before);
            out.back() = scored;
            std::push_heap(out.begin(), out.end(), kb::ranks_before);
        }
    }
    kb::sort_best_first(out, limit);
    return out;
}

} // namespace pelnor
