#include "kb/KeywordPart.h"

#include "kb/Tokenize.h"

#include <algorithm>

namespace pelnor {

KeywordPart::KeywordPart(const std::vector<Chunk>& chunks)
    : KeywordPart(chunks, 0, chunks.size()) {}

KeywordPart::KeywordPart(const std::vector<Chunk>& chunks, std::size_t begin, std::size_t end) {
    lengths_.reserve(end - begin);
    std::vector<uint32_t> ids;
    std::string indexed;
    for (std::size_t i = 0; i < end - begin; ++i) {
        const Chunk& chunk = chunks[begin + i];
        ids.clear();
        indexed.clear();
        indexed += chunk.heading;
        indexed.push_back('\n');
        indexed += chunk.text;
        kb::for_each_token(indexed, [&](std::string_view token) {
            const uint32_t id = terms_.intern(token);
            if (id == postings_.size()) {
                postings_.emplace_back();
            }
            ids.push_back(id);
        });
        lengths_.push_back(static_cast<uint32_t>(ids.size()));
        totalLength_ += ids.size();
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
}

const std::vector<KeywordPart::Posting>& KeywordPart::postings(std::string_view token) const {
    static const std::vector<Posting> none;
    auto id = terms_.find(token);
    return id ? postings_[*id] : none;
}

} // namespace pelnor
