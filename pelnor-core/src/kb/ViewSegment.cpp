#include "kb/ViewSegment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pelnor {

namespace {

// Rows scored per call of the kernel: the scores wait in a buffer on the stack.
constexpr std::size_t kBatchRows = 64;

[[gnu::always_inline]] inline double pairwise(const double (&sums)[8]) {
    return ((sums[0] + sums[1]) + (sums[2] + sums[3])) +
           ((sums[4] + sums[5]) + (sums[6] + sums[7]));
}

// The dot products of a query with `count` rows of `n` floats laid end to end, in the order
// of sums that ViewSegment::score documents. A product of two floats is exact in f64, so
// fused and separate multiply-adds give the same sums and every build scores alike.
[[gnu::always_inline]] inline void dot_products_body(const double* q, const float* rows,
                                                     std::size_t n, std::size_t count,
                                                     double* out) {
    const std::size_t whole = n - n % 8;
    for (std::size_t r = 0; r < count; ++r) {
        const float* c = rows + r * n;
        double sums[8] = {};
        for (std::size_t i = 0; i < whole; i += 8) {
            for (std::size_t j = 0; j < 8; ++j) {
                sums[j] += q[i + j] * static_cast<double>(c[i + j]);
            }
        }
        for (std::size_t i = whole; i < n; ++i) {
            sums[0] += q[i] * static_cast<double>(c[i]);
        }
        out[r] = pairwise(sums);
    }
}

void dot_products_portable(const double* q, const float* rows, std::size_t n, std::size_t count,
                           double* out) {
    dot_products_body(q, rows, n, count, out);
}

__attribute__((target("avx2"))) void dot_products_avx2(const double* q, const float* rows,
                                                       std::size_t n, std::size_t count,
                                                       double* out) {
    dot_products_body(q, rows, n, count, out);
}

// The eight running sums are the eight lanes of one register: a row costs one load, one
// widening and one multiply-add per eight components, which keeps pace with memory.
__attribute__((target("avx512f"))) void dot_products_avx512(const double* q, const float* rows,
                                                            std::size_t n, std::size_t count,
                                                            double* out) {
    using Doubles = double __attribute__((vector_size(64)));
    using Floats = float __attribute__((vector_size(32)));
    const std::size_t whole = n - n % 8;
    for (std::size_t r = 0; r < count; ++r) {
        const float* c = rows + r * n;
        Doubles lanes{};
        for (std::size_t i = 0; i < whole; i += 8) {
            Doubles qi;
            Floats ci;
            std::memcpy(&qi, q + i, sizeof qi);
            std::memcpy(&ci, c + i, sizeof ci);
            lanes += qi * __builtin_convertvector(ci, Doubles);
        }
        double sums[8];
        std::memcpy(sums, &lanes, sizeof sums);
        for (std::size_t i = whole; i < n; ++i) {
            sums[0] += q[i] * static_cast<double>(c[i]);
        }
        out[r] = pairwise(sums);
    }
}

using DotProducts = void (*)(const double*, const float*, std::size_t, std::size_t, double*);

// The widest build the processor has, chosen at the first search rather than by the loader:
// code the loader runs to choose (an ifunc resolver) runs before the thread sanitizer's
// runtime is ready, and the sanitizer build crashed on start.
DotProducts dot_products() {
    static const DotProducts chosen = __builtin_cpu_supports("avx512f") ? dot_products_avx512
                                      : __builtin_cpu_supports("avx2")  ? dot_products_avx2
                                                                        : dot_products_portable;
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
    dims_.reserve(chunks_.size());
    norms_.reserve(chunks_.size());
    for (const Chunk& chunk : chunks_) {
        const auto position = static_cast<uint32_t>(dims_.size());
        const auto dims = static_cast<uint32_t>(chunk.vec.size());
        dims_.push_back(dims);
        double sum = 0;
        for (float v : chunk.vec) {
            sum += static_cast<double>(v) * static_cast<double>(v);
        }
        norms_.push_back(std::sqrt(sum));
        if (dims == 0) {
            continue;
        }
        if (!runs_.empty()) {
            VectorRun& last = runs_.back();
            if (last.first + last.count == position && last.dims == dims &&
                last.data + std::size_t{last.count} * dims == chunk.vec.data()) {
                ++last.count;
                continue;
            }
        }
        runs_.push_back({position, 1, dims, chunk.vec.data()});
    }
}

void ViewSegment::score(const std::vector<double>& query, double queryNorm, uint32_t begin,
                        uint32_t end, uint32_t offset, kb::TopScores& best) const {
    const std::size_t n = query.size();
    const DotProducts dots_of = dot_products();
    double dots[kBatchRows];
    auto run = std::partition_point(runs_.begin(), runs_.end(), [begin](const VectorRun& r) {
        return r.first + r.count <= begin;
    });
    for (; run != runs_.end() && run->first < end; ++run) {
        if (run->dims != n) {
            continue;
        }
        const uint32_t last = std::min(end, run->first + run->count);
        for (uint32_t row = std::max(begin, run->first); row < last;) {
            const auto count = static_cast<uint32_t>(std::min<std::size_t>(kBatchRows, last - row));
            dots_of(query.data(), run->data + std::size_t{row - run->first} * n, n, count, dots);
            for (uint32_t i = 0; i < count; ++i, ++row) {
                const double norm = queryNorm * norms_[row];
                best.offer(row + offset, queryNorm == 0 || norms_[row] == 0 ? 0.0 : dots[i] / norm);
            }
        }
    }
}

} // namespace pelnor
