#include "kb/KeywordPart.h"

#include "kb/TermTable.h"
#include "kb/Tokenize.h"
#include "runtime/Runtime.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace pelnor {

using kb::TermTable;

namespace {

std::size_t shard_of(uint64_t hash, std::size_t shards) {
    return static_cast<std::size_t>((hash >> 32) * shards >> 32);
}

std::size_t varint_size(uint64_t value) {
    std::size_t n = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++n;
    }
    return n;
}

char* put_varint(char* out, uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

// (token id, count) pairs in blocks of one size: they grow without copying and without the
// free room of a vector that doubles.
class Pairs {
public:
    using Pair = std::pair<uint32_t, uint32_t>;

    void push(uint32_t id, uint32_t count) {
        if (size_ % kBlock == 0) {
            blocks_.push_back(std::make_unique_for_overwrite<Pair[]>(kBlock));
        }
        blocks_.back()[size_ % kBlock] = {id, count};
        ++size_;
    }
    [[nodiscard]] const Pair& operator[](std::size_t i) const {
        return blocks_[i / kBlock][i % kBlock];
    }
    [[nodiscard]] std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kBlock = 16384;
    std::vector<std::unique_ptr<Pair[]>> blocks_;
    std::size_t size_ = 0;
};

// What one thread gathers from a run of chunks: its own vocabulary, and per shard the
// (token, count) pairs of each chunk's distinct tokens, chunk after chunk.
struct Slice {
    uint32_t first = 0; // position of its first chunk in the part
    TermTable terms;
    std::vector<uint8_t> shardOf;            // by local token id
    std::vector<uint32_t> mapped;            // by local token id: its id in its shard
    std::vector<Pairs> pairs;                // by shard
    std::vector<std::vector<uint32_t>> ends; // by shard, by chunk: end of the chunk's pairs
    std::vector<uint32_t> lengths;

    void gather(const std::vector<Chunk>& chunks, std::size_t begin, std::size_t end,
                std::size_t shards) {
        pairs.resize(shards);
        ends.resize(shards);
        lengths.reserve(end - begin);
        std::vector<uint32_t> ids;
        std::string indexed;
        for (std::size_t i = begin; i < end; ++i) {
            const Chunk& chunk = chunks[i];
            ids.clear();
            indexed.clear();
            indexed += chunk.heading;
            indexed.push_back('\n');
            indexed += chunk.text;
            kb::for_each_token(indexed, [&](std::string_view token) {
                const uint64_t hash = TermTable::hash_of(token);
                const uint32_t id = terms.intern(token, hash);
                if (id == shardOf.size()) {
                    shardOf.push_back(static_cast<uint8_t>(shard_of(hash, shards)));
                }
                ids.push_back(id);
            });
            lengths.push_back(static_cast<uint32_t>(ids.size()));
            std::sort(ids.begin(), ids.end());
            for (std::size_t j = 0; j < ids.size();) {
                std::size_t k = j;
                while (k < ids.size() && ids[k] == ids[j]) {
                    ++k;
                }
                pairs[shardOf[ids[j]]].push(ids[j], static_cast<uint32_t>(k - j));
                j = k;
            }
            for (std::size_t s = 0; s < shards; ++s) {
                ends[s].push_back(static_cast<uint32_t>(pairs[s].size()));
            }
        }
        mapped.assign(terms.size(), 0);
    }
};

// Walks the pairs of shard `s` in position order: f(token id in the shard, position, count).
template <class F> void walk(const std::vector<Slice>& slices, std::size_t s, F&& f) {
    for (const Slice& slice : slices) {
        const auto& pairs = slice.pairs[s];
        const auto& ends = slice.ends[s];
        std::size_t j = 0;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            const auto position = static_cast<uint32_t>(slice.first + i);
            for (; j < ends[i]; ++j) {
                f(slice.mapped[pairs[j].first], position, pairs[j].second);
            }
        }
    }
}

// Adds the tokens of `slice` that fall in shard `s` to the shard's vocabulary, and maps the
// slice's token ids to it.
void add_shard_terms(TermTable& terms, Slice& slice, std::size_t s) {
    for (uint32_t id = 0; id < slice.terms.size(); ++id) {
        if (slice.shardOf[id] == s) {
            const std::string_view text = slice.terms.text(id);
            slice.mapped[id] = terms.intern(text, TermTable::hash_of(text));
        }
    }
}

// Joins what every slice gathered for shard `s` into its table.
kb::PostingTable build_shard(const std::vector<Slice>& slices, std::size_t s,
                             const TermTable& terms) {
    std::vector<uint32_t> docFreq(terms.size(), 0);
    std::vector<uint64_t> starts(terms.size(), 0);
    std::vector<uint32_t> last(terms.size(), 0);
    walk(slices, s, [&](uint32_t id, uint32_t position, uint32_t count) {
        ++docFreq[id];
        starts[id] += varint_size(position - last[id]) + varint_size(count);
        last[id] = position;
    });
    uint64_t total = 0;
    for (uint32_t id = 0; id < terms.size(); ++id) {
        const uint64_t postings = starts[id];
        starts[id] = total;
        const std::size_t length = terms.text(id).size();
        total += varint_size(length) + length + varint_size(docFreq[id]) + postings;
    }
    std::string bytes(total, '\0');
    std::vector<char*> cursor(terms.size());
    for (uint32_t id = 0; id < terms.size(); ++id) {
        const std::string_view text = terms.text(id);
        char* out = put_varint(bytes.data() + starts[id], text.size());
        out = std::copy(text.begin(), text.end(), out);
        cursor[id] = put_varint(out, docFreq[id]);
        last[id] = 0;
    }
    walk(slices, s, [&](uint32_t id, uint32_t position, uint32_t count) {
        cursor[id] = put_varint(put_varint(cursor[id], position - last[id]), count);
        last[id] = position;
    });
    return kb::PostingTable(std::move(bytes), starts);
}

// Runs task(0) .. task(n - 1), all but the first on the blocking pool, and waits for all; a
// task that failed there runs again here.
void run_all(std::size_t n, const std::function<void(std::size_t)>& task) {
    std::vector<Future<void>> running;
    for (std::size_t k = 1; k < n; ++k) {
        running.push_back(spawn_blocking([&task, k] { task(k); }));
    }
    if (n > 0) {
        task(0);
    }
    std::vector<bool> failed;
    for (auto& future : running) {
        failed.push_back(!future.get().has_value());
    }
    for (std::size_t k = 1; k < n; ++k) {
        if (failed[k - 1]) {
            task(k);
        }
    }
}

} // namespace

KeywordPart::KeywordPart(const std::vector<Chunk>& chunks) {
    const std::size_t n = chunks.size();
    const std::size_t count = std::clamp<std::size_t>(n / kSliceChunks, 1, kMaxSlices);
    std::vector<Slice> slices(count);
    run_all(count, [&](std::size_t k) {
        slices[k] = Slice{};
        slices[k].first = static_cast<uint32_t>(n * k / count);
        slices[k].gather(chunks, n * k / count, n * (k + 1) / count, count);
    });
    // Each slice's own vocabulary goes as soon as the shards' have taken it in, and each
    // shard's pairs as soon as its postings are laid out, which keeps the memory that the
    // build borrows near the size of what it makes.
    std::vector<TermTable> terms(count);
    for (Slice& slice : slices) {
        run_all(count, [&](std::size_t s) { add_shard_terms(terms[s], slice, s); });
        slice.terms = {};
        slice.shardOf = {};
    }
    shards_.resize(count);
    run_all(count, [&](std::size_t s) {
        shards_[s] = build_shard(slices, s, terms[s]);
        terms[s] = {};
        for (Slice& slice : slices) {
            slice.pairs[s] = {};
            slice.ends[s] = {};
        }
    });
    lengths_.reserve(n);
    for (const Slice& slice : slices) {
        lengths_.insert(lengths_.end(), slice.lengths.begin(), slice.lengths.end());
    }
    for (uint32_t length : lengths_) {
        totalLength_ += length;
    }
}

kb::PostingList KeywordPart::postings(std::string_view token) const {
    if (shards_.empty()) {
        return {};
    }
    const uint64_t hash = TermTable::hash_of(token);
    return shards_[shard_of(hash, shards_.size())].find(token, hash);
}

} // namespace pelnor
