#include "kb/KeywordPart.h"

#include "kb/BlockList.h"
#include "kb/TermTable.h"
#include "kb/Tokenize.h"
#include "runtime/Runtime.h"

#include <malloc.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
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

// The distinct tokens of one chunk in order of first appearance, each with its count.
class ChunkTokens {
public:
    struct Token {
        uint64_t hash;
        uint32_t textEnd;
        uint32_t count;
        uint32_t slot;
        uint32_t shard; // its lane in the batch
    };

    void add(std::string_view token, uint64_t hash, uint32_t shard) {
        if ((tokens_.size() + 1) * 2 > slots_.size()) {
            grow();
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const uint32_t slot = slots_[i];
            if (slot == 0) {
                slots_[i] = static_cast<uint32_t>(tokens_.size() + 1);
                text_ += token;
                tokens_.push_back({hash, static_cast<uint32_t>(text_.size()), 1,
                                   static_cast<uint32_t>(i), shard});
                return;
            }
            if (tokens_[slot - 1].hash == hash && text(slot - 1) == token) {
                ++tokens_[slot - 1].count;
                return;
            }
        }
    }
    [[nodiscard]] const std::vector<Token>& tokens() const { return tokens_; }
    [[nodiscard]] std::string_view text(std::size_t i) const {
        const uint32_t begin = i == 0 ? 0 : tokens_[i - 1].textEnd;
        return std::string_view(text_).substr(begin, tokens_[i].textEnd - begin);
    }
    void clear() {
        for (const Token& token : tokens_) {
            slots_[token.slot] = 0;
        }
        tokens_.clear();
        text_.clear();
    }

private:
    void grow() {
        slots_.assign(std::max<std::size_t>(1024, slots_.size() * 2), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t t = 0; t < tokens_.size(); ++t) {
            std::size_t i = tokens_[t].hash & mask;
            while (slots_[i] != 0) {
                i = (i + 1) & mask;
            }
            slots_[i] = static_cast<uint32_t>(t + 1);
            tokens_[t].slot = static_cast<uint32_t>(i);
        }
    }

    std::vector<uint32_t> slots_; // 0: empty; otherwise the token's index + 1
    std::vector<Token> tokens_;
    std::string text_;
};

// The distinct tokens of a run of chunks that fall in one shard, chunk after chunk, each with
// its hash and its count in the chunk.
struct Tokens {
    struct Entry {
        uint64_t hash;
        uint32_t textEnd;
        uint32_t count;
    };
    std::string text;
    std::vector<Entry> entries;
    std::vector<uint32_t> ends; // by chunk: the end of its entries

    void clear() {
        text.clear();
        entries.clear();
        ends.clear();
    }
    // f(position, hash, text, count) for each entry, the run's first chunk at `first`.
    template <class F> void for_each(uint32_t first, F&& f) const {
        std::size_t e = 0;
        uint32_t begin = 0;
        for (std::size_t c = 0; c < ends.size(); ++c) {
            const auto position = static_cast<uint32_t>(first + c);
            for (; e < ends[c]; ++e) {
                const Entry& entry = entries[e];
                f(position, entry.hash, std::string_view(text).substr(begin, entry.textEnd - begin),
                  entry.count);
                begin = entry.textEnd;
            }
        }
    }
};

// What one thread tokenized of a window of chunks, by shard.
struct Batch {
    uint32_t first = 0;         // the position of its first chunk
    std::vector<Tokens> shards; // by lane: the shards being built, each in its parts
};

// Which of `parts` parts of its shard a token falls in.
std::size_t part_of(uint64_t hash, std::size_t parts) {
    return static_cast<std::size_t>((hash >> 24) & 0xFF) % parts;
}

// Tokenizes chunks [begin, end) into `batch`, keeping the tokens of shards [from, to) of
// `shards`, each shard's split in `parts` lanes, and when `lengths` is given sets each
// chunk's token count in it.
void tokenize(const std::vector<Chunk>& chunks, std::size_t begin, std::size_t end,
              std::size_t shards, std::size_t from, std::size_t to, std::size_t parts, Batch& batch,
              ChunkTokens& chunkTokens, uint32_t* lengths) {
    batch.first = static_cast<uint32_t>(begin);
    batch.shards.resize((to - from) * parts);
    for (Tokens& tokens : batch.shards) {
        tokens.clear();
    }
    std::string indexed;
    for (std::size_t i = begin; i < end; ++i) {
        const Chunk& chunk = chunks[i];
        indexed.clear();
        indexed += chunk.heading;
        indexed.push_back('\n');
        indexed += chunk.text;
        chunkTokens.clear();
        uint32_t length = 0;
        kb::for_each_token(indexed, [&](std::string_view token) {
            ++length;
            const uint64_t hash = TermTable::hash_of(token);
            const std::size_t shard = shard_of(hash, shards);
            if (shard >= from && shard < to) {
                chunkTokens.add(
                    token, hash,
                    static_cast<uint32_t>((shard - from) * parts + part_of(hash, parts)));
            }
        });
        if (lengths != nullptr) {
            lengths[i] = length;
        }
        const auto& found = chunkTokens.tokens();
        for (std::size_t t = 0; t < found.size(); ++t) {
            Tokens& tokens = batch.shards[found[t].shard];
            tokens.text += chunkTokens.text(t);
            tokens.entries.push_back(
                {found[t].hash, static_cast<uint32_t>(tokens.text.size()), found[t].count});
        }
        for (Tokens& tokens : batch.shards) {
            tokens.ends.push_back(static_cast<uint32_t>(tokens.entries.size()));
        }
    }
}

// Runs task(0) .. task(n - 1), all but the first on the blocking pool, and waits for all. A
// task that failed there fails the whole: what it did so far cannot be undone to run it again.
void run_all(std::size_t n, const std::function<void(std::size_t)>& task) {
    std::vector<Future<void>> running;
    for (std::size_t k = 1; k < n; ++k) {
        running.push_back(spawn_blocking([&task, k] { task(k); }));
    }
    std::exception_ptr failure;
    try {
        if (n > 0) {
            task(0);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& future : running) {
        auto done = future.get();
        if (!done && !failure) {
            failure = std::make_exception_ptr(std::runtime_error(done.error().message()));
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// One pass over the chunks: `threads` threads tokenize pieces of kPieceChunks chunks in
// order, and each distinct token of each chunk that falls in shards [from, to) goes to
// consume(shard, position, hash, text, count) in position order, on one thread for each part
// of each shard: a token's postings are written by one thread, and its id given by one. At most
// kRing pieces a thread are tokenized but not yet taken by every shard, so that they stay small,
// and no thread waits for more than the piece it needs.
template <class Consume>
void run_pass(const std::vector<Chunk>& chunks, std::size_t threads, std::size_t shards,
              std::size_t from, std::size_t to, std::size_t parts, uint32_t* lengths,
              Consume&& consume) {
    constexpr std::size_t kPieceChunks = 64;
    constexpr std::size_t kRing = 2;
    const std::size_t n = chunks.size();
    const std::size_t pieces = (n + kPieceChunks - 1) / kPieceChunks;
    const std::size_t consumers = (to - from) * parts;
    const std::size_t ring = kRing * threads;
    std::vector<Batch> batches(ring);
    // By ring place: the piece it holds once tokenized, the piece it may take next, and how
    // many shards took what it holds.
    std::vector<std::size_t> holds(ring, SIZE_MAX);
    std::vector<std::size_t> awaits(ring);
    std::vector<std::size_t> taken(ring, 0);
    for (std::size_t r = 0; r < ring; ++r) {
        awaits[r] = r;
    }
    std::size_t next = 0;
    bool failed = false;
    std::mutex mutex;
    std::condition_variable changed;
    auto guarded = [&](auto&& work) {
        try {
            work();
        } catch (...) {
            std::lock_guard lock(mutex);
            failed = true;
            changed.notify_all();
            throw;
        }
    };
    run_all(consumers + threads, [&](std::size_t task) {
        guarded([&] {
            if (task < consumers) {
                for (std::size_t piece = 0; piece < pieces; ++piece) {
                    const std::size_t place = piece % ring;
                    {
                        std::unique_lock lock(mutex);
                        changed.wait(lock, [&] { return failed || holds[place] == piece; });
                        if (failed) {
                            return;
                        }
                    }
                    const Batch& batch = batches[place];
                    batch.shards[task].for_each(batch.first, [&](uint32_t position, uint64_t hash,
                                                                 std::string_view text,
                                                                 uint32_t count) {
                        consume(from + task / parts, position, hash, text, count);
                    });
                    std::lock_guard lock(mutex);
                    if (++taken[place] == consumers) {
                        taken[place] = 0;
                        holds[place] = SIZE_MAX;
                        awaits[place] = piece + ring;
                        changed.notify_all();
                    }
                }
                return;
            }
            ChunkTokens chunkTokens;
            for (;;) {
                std::size_t piece = 0;
                {
                    std::unique_lock lock(mutex);
                    piece = next++;
                    if (piece >= pieces) {
                        return;
                    }
                    changed.wait(lock, [&] { return failed || awaits[piece % ring] == piece; });
                    if (failed) {
                        return;
                    }
                }
                const std::size_t begin = piece * kPieceChunks;
                tokenize(chunks, begin, std::min(n, begin + kPieceChunks), shards, from, to, parts,
                         batches[piece % ring], chunkTokens, lengths);
                std::lock_guard lock(mutex);
                holds[piece % ring] = piece;
                changed.notify_all();
            }
        });
    });
}

// A shard's vocabulary from the first pass, in order of first appearance, with the number of
// chunks that hold each token and the size of its postings.
struct Gathered {
    struct Count {
        uint64_t bytes = 0;
        uint32_t chunks = 0;
        uint32_t last = 0; // the last position counted
    };
    TermTable terms;
    kb::BlockList<Count> counts;

    void add(uint32_t position, uint64_t hash, std::string_view text, uint32_t count) {
        const uint32_t id = terms.intern(text, hash);
        if (id == counts.size()) {
            counts.push_back({});
        }
        Count& c = counts[id];
        ++c.chunks;
        c.bytes += varint_size(position - c.last) + varint_size(count);
        c.last = position;
    }
};

// The table of a gathered shard with each record's head in place and room for its postings;
// the vocabulary goes as soon as the heads hold it.
kb::PostingTable lay_out(Gathered& gathered) {
    const std::size_t terms = gathered.terms.size();
    std::vector<uint64_t> starts(terms);
    uint64_t total = 0;
    for (uint32_t id = 0; id < terms; ++id) {
        const std::size_t length = gathered.terms.text(id).size();
        const Gathered::Count& count = gathered.counts[id];
        starts[id] = total;
        total += varint_size(length) + length + varint_size(count.chunks) + count.bytes;
    }
    std::string bytes(total, '\0');
    for (uint32_t id = 0; id < terms; ++id) {
        const std::string_view text = gathered.terms.text(id);
        char* out = put_varint(bytes.data() + starts[id], text.size());
        out = std::copy(text.begin(), text.end(), out);
        put_varint(out, gathered.counts[id].chunks);
    }
    // Moved out to be dropped here: assigning an empty one would keep the texts' buffer, as
    // a string assigned an empty one keeps its allocation.
    (void)Gathered(std::move(gathered));
    // The vocabulary was made on other threads, whose arenas would keep its pages.
    ::malloc_trim(0);
    return kb::PostingTable(std::move(bytes), starts);
}

} // namespace

KeywordPart::KeywordPart(const std::vector<Chunk>& chunks) {
    const std::size_t n = chunks.size();
    const std::size_t count = std::clamp<std::size_t>(n / kShardChunks, 1, kMaxShards);
    lengths_.assign(n, 0);
    // The build never holds the postings twice nor a vocabulary a thread: a first pass
    // gathers each shard's vocabulary with the size of each token's postings, the records
    // are laid out with room for them, and further passes write them in place, a few shards
    // at a time on all the threads, each token found through its table's own slots.
    std::vector<Gathered> gathered(count);
    run_pass(chunks, count, count, 0, count, 1, lengths_.data(),
             [&](std::size_t s, uint32_t position, uint64_t hash, std::string_view text,
                 uint32_t times) { gathered[s].add(position, hash, text, times); });
    shards_.reserve(count);
    for (Gathered& shard : gathered) {
        shards_.push_back(lay_out(shard));
    }
    for (std::size_t from = 0; from < count; from += kRoundShards) {
        const std::size_t to = std::min(count, from + kRoundShards);
        // By slot: the bytes written so far of the token's postings, and above them the
        // position of its last chunk written.
        std::vector<std::vector<uint64_t>> written(to - from);
        for (std::size_t s = from; s < to; ++s) {
            written[s - from].assign(shards_[s].slot_count(), 0);
        }
        run_pass(chunks, count, count, from, to, std::max<std::size_t>(1, count / (to - from)),
                 nullptr,
                 [&](std::size_t s, uint32_t position, uint64_t hash, std::string_view text,
                     uint32_t times) {
                     kb::PostingTable& table = shards_[s];
                     const std::size_t slot = table.slot_of(text, hash);
                     uint64_t& progress = written[s - from][slot];
                     const auto done = static_cast<uint32_t>(progress);
                     const auto last = static_cast<uint32_t>(progress >> 32);
                     char* out = table.postings_in(slot) + done;
                     char* end = put_varint(put_varint(out, position - last), times);
                     progress = uint64_t(position) << 32 | (done + uint64_t(end - out));
                 });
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
