// The search view, the three searches and the live meeting text of KnowledgeBase.
#include "kb/KnowledgeBase.h"

#include "kb/Chunking.h"
#include "kb/DocumentNames.h"
#include "kb/Fusion.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <malloc.h>

#include <algorithm>
#include <exception>

namespace pelnor {

using namespace kb;

namespace {

constexpr double kKeywordWeight = 0.5;
// How deep each query's vector and keyword rankings are asked for before fusion. It does not grow
// with k: a call with k = 200 still asks for 50 of each per query.
constexpr std::size_t kFusedHits = 50;

// Copies the strings, so a hit stays valid after the view it came from has been replaced and
// freed.
Passage passage(const Chunk& chunk, double score) {
    return {chunk.file, chunk.project, chunk.heading, chunk.text, score};
}

} // namespace

namespace {

// The active projects' chunks in active-list order; the caller holds both locks.
std::vector<Chunk> active_chunks(const std::map<std::string, Project>& projects,
                                 const std::vector<std::string>& active) {
    std::vector<Chunk> chunks;
    // Counted first, so that the reserve gives one allocation for all the copies. An active name
    // without a project in the map adds nothing in either pass.
    std::size_t total = 0;
    for (const std::string& name : active) {
        if (auto it = projects.find(name); it != projects.end()) {
            total += it->second.index.chunks.size();
        }
    }
    chunks.reserve(total);
    for (const std::string& name : active) {
        if (auto it = projects.find(name); it != projects.end()) {
            chunks.insert(chunks.end(), it->second.index.chunks.begin(),
                          it->second.index.chunks.end());
        }
    }
    return chunks;
}

} // namespace

// Builds both segments anew and swaps the view in one step. The locks are taken in the order map,
// active list, then live or view; other code that nests them must keep to it. The map lock is held
// until the swap, so two rebuilds cannot publish in the wrong order, while viewMutex_ is held for
// the swap alone and searches hardly wait.
void KnowledgeBase::rebuild_view() {
    std::shared_ptr<const SearchView> old;
    {
        std::lock_guard mapLock(projectMapMutex_);
        std::lock_guard activeLock(activeListMutex_);
        std::vector<Chunk> chunks = active_chunks(projectMap_, activeList_);
        std::vector<Chunk> live;
        {
            std::lock_guard liveLock(liveMutex_);
            live = live_;
        }
        auto view = std::make_shared<const SearchView>(
            std::make_shared<const ViewSegment>(std::move(chunks)),
            std::make_shared<const ViewSegment>(std::move(live)));
        std::lock_guard viewLock(viewMutex_);
        old = std::exchange(view_, std::move(view));
    }
    // Freed here, outside the locks, as dropping a large view takes time. A search that still
    // holds the old view keeps it alive, and the last holder frees it.
    old.reset();
    // The build borrowed about as much memory as the view holds, much of it from the
    // allocator's per-thread arenas, which keep freed pages resident until asked. Done
    // after the locks, as it walks every arena.
    ::malloc_trim(0);
}

// Publishes the active chunks again but carries over what has not changed: the live segment, and
// the keyword model as long as the chunk texts are the same. That makes it cheaper than
// rebuild_view() after a change of vectors alone.
void KnowledgeBase::publish_vectors() {
    std::shared_ptr<const SearchView> old;
    bool rebuilt = false;
    {
        // Every full rebuild and every live one holds the project map as well, so the view
        // read here stays the current one until it is replaced below.
        std::lock_guard mapLock(projectMapMutex_);
        std::lock_guard activeLock(activeListMutex_);
        std::vector<Chunk> chunks = active_chunks(projectMap_, activeList_);
        // view() locks viewMutex_ itself, so it has to be called before viewLock is taken below.
        const std::shared_ptr<const SearchView> current = view();
        std::shared_ptr<const ViewSegment> segment;
        if (current->projects()->same_texts(chunks)) {
            segment = std::make_shared<const ViewSegment>(std::move(chunks),
                                                          current->projects()->keywords());
        } else {
            segment = std::make_shared<const ViewSegment>(std::move(chunks));
            rebuilt = true;
        }
        // A live text set in the meantime is not lost: its rebuild_live_view() waits for the map
        // lock and then replaces this segment.
        auto view = std::make_shared<const SearchView>(std::move(segment), current->live());
        std::lock_guard viewLock(viewMutex_);
        old = std::exchange(view_, std::move(view));
    }
    old.reset();
    if (rebuilt) {
        ::malloc_trim(0);
    }
}

void KnowledgeBase::rebuild_live_view() {
    // Held so that this rebuild and a full one follow each other; each reads the latest
    // live chunks when it runs.
    std::lock_guard mapLock(projectMapMutex_);
    std::vector<Chunk> live;
    {
        std::lock_guard liveLock(liveMutex_);
        live = live_;
    }
    auto segment = std::make_shared<const ViewSegment>(std::move(live));
    std::shared_ptr<const SearchView> old;
    // Declared after `old`, so it is released first: the old view is then freed without holding up
    // view().
    std::lock_guard viewLock(viewMutex_);
    // Reads view_ directly, as view() would lock viewMutex_ a second time.
    auto view = std::make_shared<const SearchView>(view_->projects(), std::move(segment));
    old = std::exchange(view_, std::move(view));
}

// The lock covers only the copy of the pointer. The caller then reads its snapshot without a lock,
// however often the view is replaced meanwhile.
std::shared_ptr<const SearchView> KnowledgeBase::view() const {
    std::lock_guard lock(viewMutex_);
    return view_;
}

std::vector<Passage> KnowledgeBase::search(std::string_view query, uint32_t k) const {
    auto current = view();
    std::vector<Passage> out;
    // Positions mean something only in the view that gave them, so one snapshot serves both the
    // scores and the chunks. A k of 0 is taken as 1.
    for (auto [position, score] : current->bm25().scores(query, std::max<uint32_t>(k, 1))) {
        out.push_back(passage(current->chunk(position), score));
    }
    return out;
}

Future<std::vector<Passage>> KnowledgeBase::search_hybrid(std::string query, uint32_t k) {
    return search_hybrid_any({std::move(query)}, k);
}

Future<std::vector<Passage>> KnowledgeBase::search_hybrid_any(std::vector<std::string> queries,
                                                              uint32_t k) {
    std::vector<std::string> cleaned;
    for (const std::string& query : queries) {
        std::string_view trimmed = trim(query);
        // Drops blank queries and a repeat directly after its like: "a", " a ", "b", "a" becomes
        // "a", "b", "a".
        if (trimmed.empty() || (!cleaned.empty() && cleaned.back() == trimmed)) {
            continue;
        }
        cleaned.emplace_back(trimmed);
    }
    if (cleaned.empty()) {
        return Future<std::vector<Passage>>::ready_with(std::vector<Passage>{});
    }
    // `self` keeps the knowledge base alive until the job ends. The job waits on other futures
    // with get(), hence a blocking thread.
    return spawn_blocking([self = shared_from_this(), cleaned = std::move(cleaned), k] {
        const std::size_t limit = std::max<uint32_t>(k, 1);
        std::vector<std::vector<float>> queryVectors;
        if (auto source = self->embed_source()) {
            const std::string key = source->model_key();
            // Without a single stored vector of this model there is nothing to compare a query
            // with, and embedding it would be wasted. The look stops at the first vector found and
            // covers inactive projects too.
            bool stored = self->with_project_map([&](const auto& projects) {
                for (const auto& [name, project] : projects) {
                    if (project.index.embed_model != key) {
                        continue;
                    }
                    for (const Chunk& chunk : project.index.chunks) {
                        if (!chunk.vec.empty()) {
                            return true;
                        }
                    }
                }
                return false;
            });
            if (stored) {
                auto result = source->embed_with(cleaned, EmbedKind::Query).get();
                if (!result) {
                    log_warn("[kb] the question was not embedded, keywords alone: {}",
                             result.error().message());
                } else if (result->size() == cleaned.size()) {
                    queryVectors = std::move(*result);
                }
            }
        }
        // Taken after the embedding, which may be slow, so that the newest view is searched. Every
        // position below refers to this snapshot.
        auto current = self->view();
        std::vector<QueryHits> hits(cleaned.size());
        // Writes only `keyword` and `ideal`, while the vector loop writes only `vector`. As `hits`
        // already has its full size, both can run at once without a lock.
        auto keywords = [&] {
            for (std::size_t i = 0; i < cleaned.size(); ++i) {
                hits[i].keyword = current->bm25().scores(cleaned[i], kFusedHits);
                hits[i].ideal = current->bm25().ideal(cleaned[i]);
            }
        };
        if (queryVectors.empty()) {
            keywords();
        } else {
            // The vector scan is bound by memory bandwidth and the keyword part by the
            // processor: the keywords are scored on a thread of their own meanwhile.
            auto scored = spawn_blocking(keywords);
            std::exception_ptr failed;
            try {
                for (std::size_t i = 0; i < cleaned.size(); ++i) {
                    hits[i].vector = current->cosine_ranking(queryVectors[i], kFusedHits);
                }
            } catch (...) {
                failed = std::current_exception();
            }
            // The keyword job reads this frame: it ends before anything leaves it.
            const bool keywordsScored = scored.get().has_value();
            if (failed) {
                std::rethrow_exception(failed);
            }
            if (!keywordsScored) {
                // Run again on this thread after a failed job; each field is assigned whole, so
                // half-done results are overwritten.
                keywords();
            }
        }
        // The first query's vector gives the length for all. A chunk whose vector has another
        // length counts as having none: with queries of 384 numbers, one of 768 does not qualify.
        // Without query vectors no chunk does.
        const std::size_t firstDims = queryVectors.empty() ? 0 : queryVectors.front().size();
        auto hasVector = [&](uint32_t position) {
            return firstDims != 0 && current->dims(position) == firstDims;
        };
        std::vector<Passage> out;
        for (auto [position, score] : fuse_any(hits, limit, hasVector, kKeywordWeight)) {
            out.push_back(passage(current->chunk(position), score));
        }
        return out;
    });
}

// Blank text leaves an empty list and so clears the live segment. liveMutex_ is released before
// the rebuild, which locks the map first and the live chunks second; keeping it would reverse that
// order and could deadlock with rebuild_view().
void KnowledgeBase::set_live_text(std::string_view text) {
    std::vector<Chunk> chunks;
    if (!trim(text).empty()) {
        chunks = chunk_document(kLiveProject, kLiveFile, text);
    }
    {
        std::lock_guard lock(liveMutex_);
        live_ = std::move(chunks);
    }
    rebuild_live_view();
}

// Counts live_, which set_live_text() replaces before the view follows, so it can briefly differ
// from what a search sees.
uint32_t KnowledgeBase::live_chunks() const {
    std::lock_guard lock(liveMutex_);
    return static_cast<uint32_t>(live_.size());
}

std::vector<Chunk> KnowledgeBase::live_chunk_list() const {
    std::lock_guard lock(liveMutex_);
    return live_;
}

} // namespace pelnor
