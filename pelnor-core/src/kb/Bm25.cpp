/*
 * Ranks chunks against a query with BM25 over an index split into parts. The constructor lays the
 * parts end to end, so a chunk's position is its part's offset plus its local number, and document
 * frequencies and average length are taken over the whole view. scores() and ideal() both start
 * from query_terms(), which gathers a token's postings part by part.
 */
#include "kb/Bm25.h"

#include "kb/Ranking.h"
#include "kb/Tokenize.h"

#include <algorithm>
#include <cmath>

namespace pelnor {

Bm25::Bm25(const std::vector<Chunk>& chunks)
    : Bm25(std::vector<std::shared_ptr<const KeywordPart>>{
          std::make_shared<const KeywordPart>(chunks)}) {}

Bm25::Bm25(std::vector<std::shared_ptr<const KeywordPart>> parts) : parts_(std::move(parts)) {
    uint64_t total = 0;
    for (const auto& part : parts_) {
        // Taken before size_ grows: parts of 3 and 5 chunks get offsets 0 and 3, so local chunk 1
        // of the second is position 4.
        offsets_.push_back(static_cast<uint32_t>(size_));
        size_ += part->size();
        total += part->total_length();
    }
    avgLength_ = size_ == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(size_);
}

double Bm25::idf(std::size_t docFreq) const {
    const double n = static_cast<double>(size_);
    const double df = static_cast<double>(docFreq);
    // The added 1 keeps the logarithm positive even for a term found in every chunk: with n = 10,
    // df = 10 gives about 0.05 and df = 1 about 1.99.
    return std::log((n - df + 0.5) / (df + 0.5) + 1.0);
}

std::vector<Bm25::Term> Bm25::query_terms(std::string_view query) const {
    std::vector<std::string> seen;
    std::vector<Term> terms;
    kb::for_each_token(query, [&](std::string_view token) {
        // A repeated query word counts once.
        if (std::find(seen.begin(), seen.end(), token) != seen.end()) {
            return;
        }
        seen.emplace_back(token);
        Term term;
        for (const auto& part : parts_) {
            const kb::PostingList postings = part->postings(token);
            // Pushed even when empty, so that postings[p] lines up with parts_[p] in scores().
            term.postings.push_back(postings);
            term.docFreq += postings.size();
        }
        terms.push_back(std::move(term));
    });
    return terms;
}

std::vector<std::pair<uint32_t, double>> Bm25::scores(std::string_view query,
                                                      std::size_t limit) const {
    std::vector<std::pair<uint32_t, double>> out;
    if (size_ == 0) {
        return out;
    }
    // Chunks without tokens would make the average 0, and it is a divisor below.
    const double avgdl = std::max(avgLength_, 1.0);
    // The sums of this thread's queries, all zero between queries: a query costs its
    // postings, not a pass over the whole view. The chunks it touched are zeroed again
    // whichever way it leaves.
    thread_local std::vector<double> sums;
    if (sums.size() < size_) {
        sums.resize(size_, 0.0);
    }
    std::vector<double>& acc = sums;
    std::vector<uint32_t> touched;
    // Declared after touched, so its destructor runs while that list still exists, on an exception
    // too.
    struct Clear {
        std::vector<double>& acc;
        std::vector<uint32_t>& touched;
        ~Clear() {
            for (uint32_t position : touched) {
                acc[position] = 0.0;
            }
        }
    } clear{acc, touched};
    for (const Term& term : query_terms(query)) {
        if (term.docFreq == 0) {
            continue;
        }
        const double termIdf = idf(term.docFreq);
        for (std::size_t p = 0; p < parts_.size(); ++p) {
            const KeywordPart& part = *parts_[p];
            const uint32_t offset = offsets_[p];
            term.postings[p].for_each([&](uint32_t local, uint32_t count) {
                const uint32_t position = offset + local;
                // With tf = 2 and a chunk of average length, the term adds 2 × 2.2 / (1.2 + 2) =
                // 1.375 times its idf. Longer chunks get less.
                const double tf = count;
                const double dl = part.length(local);
                // A zero sum marks a first visit, which works because contributions are positive.
                // Recording comes before adding, so a failed push_back leaves no sum that would
                // escape clearing.
                if (acc[position] == 0.0) {
                    touched.push_back(position);
                }
                // k1 = 1.2 and b = 0.75; 2.2 is k1 + 1.
                acc[position] += tf * 2.2 * termIdf / ((0.75 * dl / avgdl + 0.25) * 1.2 + tf);
            });
        }
    }
    // In any order: the ranking below breaks equal scores by position.
    out.reserve(touched.size());
    for (uint32_t position : touched) {
        if (acc[position] > 0.0) {
            out.emplace_back(position, acc[position]);
        }
    }
    kb::sort_best_first(out, limit);
    return out;
}

// Equals the score of an average-length chunk holding each distinct query term once, where the
// factor is 2.2 / (1.2 + 1) = 1. Terms found nowhere still count here, though scores() skips them.
double Bm25::ideal(std::string_view query) const {
    double sum = 0;
    for (const Term& term : query_terms(query)) {
        sum += idf(term.docFreq);
    }
    return sum;
}

} // namespace pelnor
