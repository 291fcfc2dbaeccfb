#include "kb/Bm25.h"

#include "kb/Ranking.h"
#include "kb/Tokenize.h"

#include <algorithm>
#include <cmath>

namespace pelnor {

Bm25::Bm25(const std::vector<Chunk>& chunks) {
    lengths_.reserve(chunks.size());
    std::vector<uint32_t> ids;
    std::string indexed;
    uint64_t total = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        ids.clear();
        indexed.clear();
        indexed += chunks[i].heading;
        indexed.push_back('\n');
        indexed += chunks[i].text;
        kb::for_each_token(indexed, [&](std::string_view token) {
            auto it = terms_.find(token);
            if (it == terms_.end()) {
                it = terms_.emplace(std::string(token), static_cast<uint32_t>(postings_.size()))
                         .first;
                postings_.emplace_back();
            }
            ids.push_back(it->second);
        });
        lengths_.push_back(static_cast<uint32_t>(ids.size()));
        total += ids.size();
        std::sort(ids.begin(), ids.end());
        for (std::size_t j = 0; j < ids.size();) {
            std::size_t k = j;
            while (k < ids.size() && ids[k] == ids[j]) {
                ++k;
            }
            postings_[ids[j]].push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(k - j)});
            j = k;
        }
    }
    avgLength_ =
        chunks.empty() ? 0.0 : static_cast<double>(total) / static_cast<double>(chunks.size());
}

double Bm25::idf(std::size_t docFreq) const {
    const double n = static_cast<double>(lengths_.size());
    const double df = static_cast<double>(docFreq);
    return std::log((n - df + 0.5) / (df + 0.5) + 1.0);
}

std::vector<int64_t> Bm25::query_terms(std::string_view query) const {
    std::vector<std::string> seen;
    std::vector<int64_t> ids;
    kb::for_each_token(query, [&](std::string_view token) {
        if (std::find(seen.begin(), seen.end(), token) != seen.end()) {
            return;
        }
        seen.emplace_back(token);
        auto it = terms_.find(token);
        ids.push_back(it == terms_.end() ? -1 : static_cast<int64_t>(it->second));
    });
    return ids;
}

std::vector<std::pair<uint32_t, double>> Bm25::scores(std::string_view query,
                                                      std::size_t limit) const {
    std::vector<std::pair<uint32_t, double>> out;
    if (lengths_.empty()) {
        return out;
    }
    std::vector<int64_t> ids = query_terms(query);
    const double avgdl = std::max(avgLength_, 1.0);
    std::vector<double> acc;
    std::vector<uint32_t> touched;
    for (int64_t id : ids) {
        if (id < 0) {
            continue;
        }
        const auto& list = postings_[static_cast<std::size_t>(id)];
        const double termIdf = idf(list.size());
        if (acc.empty()) {
            acc.assign(lengths_.size(), 0.0);
        }
        for (const Posting& p : list) {
            const double tf = p.count;
            const double dl = lengths_[p.position];
            if (acc[p.position] == 0.0) {
                touched.push_back(p.position);
            }
            // k1 = 1.2 and b = 0.75; 2.2 is k1 + 1.
            acc[p.position] += tf * 2.2 * termIdf / ((0.75 * dl / avgdl + 0.25) * 1.2 + tf);
        }
    }
    std::sort(touched.begin(), touched.end());
    out.reserve(touched.size());
    for (uint32_t position : touched) {
        if (acc[position] > 0.0) {
            out.emplace_back(position, acc[position]);
        }
    }
    kb::sort_best_first(out, limit);
    return out;
}

double Bm25::ideal(std::string_view query) const {
    double sum = 0;
    for (int64_t id : query_terms(query)) {
        sum += idf(id < 0 ? 0 : postings_[static_cast<std::size_t>(id)].size());
    }
    return sum;
}

} // namespace pelnor
