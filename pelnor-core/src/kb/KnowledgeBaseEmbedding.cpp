// The embedding source of KnowledgeBase and its background embedding pass.
#include "kb/KnowledgeBase.h"

#include "kb/ChunkKey.h"
#include "kb/DocumentNames.h"
#include "kb/IndexJson.h"
#include "kb/ProjectFiles.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace pelnor {

using namespace kb;

namespace {

// Passages sent in one call. The stop flag is read once per batch, so this also bounds how much
// work follows a stop request.
constexpr std::size_t kBatchSize = 32;
constexpr std::size_t kCheckpointPassages = 256;
// A checkpoint writes each changed project's whole index and takes every vector into the view
// again, work that grows with the knowledge base: it falls due only once the passages sent
// since the last one are also this share of all chunks, so that a pass costs a bounded multiple
// of the knowledge base's size instead of its square.
constexpr std::size_t kCheckpointShare = 8;
constexpr unsigned kExportEveryCheckpoints = 4;

// A snapshot of one chunk without a vector, taken under projectMapMutex_ and used after its
// release. `idx` is the position in the project's chunk list at that time; because the list can
// shift, `passage` also serves to recognise the chunk again.
struct PendingPassage {
    std::string project;
    std::size_t idx;
    std::string passage; // heading, a line feed, text: what is embedded
};

// Used both for the text that is sent and for the comparison when the vector comes back, so both
// sides must be built by this one function.
std::string passage_text(const Chunk& chunk) {
    std::string text;
    text.reserve(chunk.heading.size() + 1 + chunk.text.size());
    text += chunk.heading;
    text.push_back('\n');
    text += chunk.text;
    return text;
}

} // namespace

void KnowledgeBase::set_embedder(std::shared_ptr<LocalEmbedding> embedder) {
    // Declared before the lock, so it is destroyed after the lock is released: if this was the
    // last reference, the old model is torn down without embedderMutex_ held.
    std::shared_ptr<LocalEmbedding> previous;
    std::lock_guard lock(embedderMutex_);
    previous = std::exchange(embedder_, std::move(embedder));
}

// Pausing also asks a running pass to stop. Resuming only clears the pause: it starts no pass, and
// the stop flag stays set until embed_pending clears it.
void KnowledgeBase::set_embedder_paused(bool paused) {
    paused_.store(paused, std::memory_order_relaxed);
    if (paused) {
        stopRequested_.store(true, std::memory_order_relaxed);
    }
}

void KnowledgeBase::set_llm(std::shared_ptr<ApiEmbedding> llm, std::string_view embeddingModel) {
    {
        std::lock_guard lock(llmMutex_);
        llm_ = std::move(llm);
    }
    std::string_view model = trim(embeddingModel);
    // A blank model name keeps the one set before.
    if (!model.empty()) {
        std::lock_guard lock(embeddingModelMutex_);
        embeddingModel_ = std::string(model);
    }
}

// Picks the source in a fixed order: the local embedder, then the API. A paused embedder, or a
// local model that is named but not loaded, gives no source at all. Falling back to the API there
// would change the model key, and a pass would then drop the existing vectors. The mutexes are
// taken one after another, never nested.
std::optional<EmbedSource> KnowledgeBase::embed_source() const {
    {
        std::lock_guard lock(embedderMutex_);
        if (embedder_) {
            if (paused_.load(std::memory_order_relaxed)) {
                return std::nullopt;
            }
            return EmbedSource{EmbedSource::Local{embedder_}};
        }
    }
    {
        std::lock_guard lock(localModelMutex_);
        if (!localModel_.empty()) {
            return std::nullopt;
        }
    }
    // The pointer is copied so that the calls on it below run without llmMutex_.
    std::shared_ptr<ApiEmbedding> llm;
    {
        std::lock_guard lock(llmMutex_);
        llm = llm_;
    }
    if (!llm) {
        return std::nullopt;
    }
    std::string model;
    {
        std::lock_guard lock(embeddingModelMutex_);
        model = embeddingModel_;
    }
    if (!llm->primary_available() || llm->provider() == "anthropic" || trim(model).empty()) {
        return std::nullopt;
    }
    return EmbedSource{EmbedSource::Api{std::move(model), std::move(llm)}};
}

// Only raises a flag. The pass reads it between batches, so a batch already sent is still awaited
// and its vectors stored.
void KnowledgeBase::stop_embedding() {
    stopRequested_.store(true, std::memory_order_relaxed);
}

void KnowledgeBase::clear_vectors() {
    std::vector<std::pair<std::filesystem::path, std::string>> pending;
    {
        std::lock_guard lock(projectMapMutex_);
        for (auto& [name, project] : projectMap_) {
            for (Chunk& chunk : project.index.chunks) {
                chunk.vec.clear();
            }
            // The text is made under the lock, and the files are written after it, so that disk
            // work does not hold up other users of the projects.
            pending.emplace_back(project.index_dir / kIndexFile, index_to_json(project.index));
        }
    }
    for (const auto& [path, text] : pending) {
        write_file(path, text);
    }
    {
        std::lock_guard lock(exportedMutex_);
        exported_.clear();
    }
    rebuild_view();
}

// Counts the chunks a pass would have to embed for the current model. The key is taken from the
// embedder or the named local model directly, because embed_source gives nothing while paused or
// waiting, and every chunk would then count as pending.
uint32_t KnowledgeBase::vectors_pending() const {
    std::optional<std::string> key;
    {
        std::lock_guard embedderLock(embedderMutex_);
        if (embedder_) {
            key = embedder_->id();
        } else {
            std::lock_guard modelLock(localModelMutex_);
            if (!localModel_.empty()) {
                key = localModel_;
            }
        }
    }
    if (!key) {
        if (auto source = embed_source()) {
            key = source->model_key();
        }
    }
    uint64_t pending = 0;
    std::lock_guard lock(projectMapMutex_);
    for (const auto& [name, project] : projectMap_) {
        // With another model's key, existing vectors count as missing, since a pass would clear
        // them. Of 10 chunks with 4 empty vectors, 4 are pending under the same key and all 10
        // under another.
        if (!key || project.index.embed_model != *key) {
            pending += project.index.chunks.size();
            continue;
        }
        for (const Chunk& chunk : project.index.chunks) {
            pending += chunk.vec.empty() ? 1 : 0;
        }
    }
    return static_cast<uint32_t>(std::min<uint64_t>(pending, UINT32_MAX));
}

Future<uint32_t> KnowledgeBase::embed_pending() {
    // Cleared here, on the caller's thread, not when the pass gets a worker: a stop asked
    // for after this call (a meeting that starts at once) is never lost.
    stopRequested_.store(false, std::memory_order_relaxed);
    // The captured shared pointer keeps this object alive until the pass ends; it requires that
    // the KnowledgeBase is itself owned by a shared_ptr.
    return spawn_blocking([self = shared_from_this()] { return self->run_embedding_pass(); });
}

// Settles the source, drops vectors of other models, exchanges with a shared folder if there is
// one, then embeds what is left in batches. projectMapMutex_ is held only in short sections, so
// each step checks again what may have changed. Returns the number of vectors stored by this pass.
CoreResult<uint32_t> KnowledgeBase::run_embedding_pass() {
    {
        std::lock_guard lock(embedderMutex_);
        // Paused or waiting is a normal state and gives 0; without these checks the missing source
        // below would be reported as an error.
        if (embedder_ && paused_.load(std::memory_order_relaxed)) {
            return 0;
        }
        if (!embedder_) {
            std::lock_guard modelLock(localModelMutex_);
            if (!localModel_.empty()) {
                return 0; // waiting for the named local model
            }
        }
    }
    std::optional<EmbedSource> source = embed_source();
    if (!source) {
        return std::unexpected(CoreError::unavailable(
            "no embedding model on the device and none from the API / 没有可用的向量模型"));
    }
    const std::string key = source->model_key();

    {
        // Vectors of another model cannot be compared with this one's: embed again.
        std::lock_guard lock(projectMapMutex_);
        for (auto& [name, project] : projectMap_) {
            if (project.index.embed_model != key) {
                for (Chunk& chunk : project.index.chunks) {
                    chunk.vec.clear();
                }
                project.index.embed_model = key;
            }
        }
    }

    std::optional<VectorShare> share;
    {
        std::lock_guard lock(vectorShareMutex_);
        // A share for another model is ignored, as its vectors could not be compared with this
        // key's.
        if (vectorShare_ && vectorShare_->model == key) {
            share = vectorShare_;
        }
    }
    if (share) {
        SharedVectors shared = read_shared(*share);
        // Done before the work list is built, so that a chunk given a vector here is not sent to
        // the model.
        import_shared(*share, shared);
        export_shared(*share, shared);
    }

    std::vector<PendingPassage> work;
    std::size_t chunks = 0;
    {
        std::lock_guard lock(projectMapMutex_);
        for (const auto& [name, project] : projectMap_) {
            // Counts all chunks, not just those without a vector, as the cost of a checkpoint
            // follows the size of the whole knowledge base.
            chunks += project.index.chunks.size();
            for (std::size_t i = 0; i < project.index.chunks.size(); ++i) {
                if (project.index.chunks[i].vec.empty()) {
                    work.push_back({name, i, passage_text(project.index.chunks[i])});
                }
            }
        }
    }
    if (work.empty()) {
        return 0;
    }
    if (share) {
        // Devices that share a folder take the same work in different orders, so that each
        // finds passages the others have not embedded yet.
        const uint64_t device = fnv1a64(share->device);
        std::vector<std::pair<uint64_t, std::size_t>> order;
        order.reserve(work.size());
        for (std::size_t i = 0; i < work.size(); ++i) {
            // The product wraps at 64 bits, and the odd multiplier keeps different values
            // different. The key depends only on passage and device, so a device keeps the same
            // order from pass to pass; equal keys fall back to the index.
            order.emplace_back((fnv1a64(work[i].passage) ^ device) * 0x9e3779b97f4a7c15ULL, i);
        }
        std::sort(order.begin(), order.end());
        std::vector<PendingPassage> sorted;
        sorted.reserve(work.size());
        for (const auto& [sortKey, i] : order) {
            sorted.push_back(std::move(work[i]));
        }
        work = std::move(sorted);
    }
    log_info("[kb] embedding {} passages with {}", work.size(), key);

    const auto start = std::chrono::steady_clock::now();
    // With 1000 chunks the share is 125, so the floor of 256 applies; with 80000 chunks a
    // checkpoint waits for 10000 passages.
    const std::size_t checkpointPassages = std::max(kCheckpointPassages, chunks / kCheckpointShare);
    uint32_t embedded = 0;
    std::size_t sentSinceCheckpoint = 0;
    unsigned checkpoints = 0;
    std::optional<CoreError> lastError;
    std::set<std::string> changedProjects;
    bool stopped = false;

    for (std::size_t begin = 0; begin < work.size() && !stopped && !lastError;
         begin += kBatchSize) {
        if (stopRequested_.load(std::memory_order_relaxed)) {
            stopped = true;
            break;
        }
        // Asked again for each batch, so that a pause or a change of model ends the pass before
        // more vectors are made under the old key.
        auto current = embed_source();
        if (!current || current->model_key() != key) {
            stopped = true;
            break;
        }
        const std::size_t end = std::min(work.size(), begin + kBatchSize);
        std::vector<const PendingPassage*> selected;
        {
            std::lock_guard lock(projectMapMutex_);
            for (std::size_t i = begin; i < end; ++i) {
                auto it = projectMap_.find(work[i].project);
                // A passage is skipped if its project is gone, its index is out of range or its
                // chunk has a vector by now, for instance from an import at a checkpoint.
                if (it != projectMap_.end() && work[i].idx < it->second.index.chunks.size() &&
                    it->second.index.chunks[work[i].idx].vec.empty()) {
                    // The pointers stay valid because `work` is not changed during the loop.
                    selected.push_back(&work[i]);
                }
            }
        }
        if (selected.empty()) {
            continue;
        }
        std::vector<std::string> texts;
        texts.reserve(selected.size());
        for (const PendingPassage* entry : selected) {
            // Copied, not moved: the passage is needed for the comparison after the call.
            texts.push_back(entry->passage);
        }
        // Waits for the batch with no lock held, so documents can be added, moved or removed
        // meanwhile.
        auto vectors = source->embed_with(std::move(texts), EmbedKind::Passage).get();
        if (!vectors) {
            lastError = vectors.error();
            break;
        }
        {
            // The chunks may have changed while the batch was out: store a vector only
            // where its passage is still there, unchanged and without a vector.
            std::lock_guard lock(projectMapMutex_);
            // Vectors are matched to passages by position. If fewer come back than were sent, the
            // remaining chunks stay without one and are picked up by a later pass.
            const std::size_t pairs = std::min(selected.size(), vectors->size());
            for (std::size_t i = 0; i < pairs; ++i) {
                const PendingPassage& entry = *selected[i];
                auto it = projectMap_.find(entry.project);
                if (it == projectMap_.end() || it->second.index.embed_model != key ||
                    entry.idx >= it->second.index.chunks.size()) {
                    continue;
                }
                Chunk& chunk = it->second.index.chunks[entry.idx];
                // If a document before this one was removed, `idx` now points at a different
                // chunk; its text does not match, and the vector is dropped instead of being
                // stored in the wrong place.
                if (!chunk.vec.empty() || passage_text(chunk) != entry.passage) {
                    continue;
                }
                chunk.vec = std::move((*vectors)[i]);
                ++embedded;
                changedProjects.insert(entry.project);
            }
        }
        sentSinceCheckpoint += selected.size();
        if (sentSinceCheckpoint >= checkpointPassages) {
            sentSinceCheckpoint = 0;
            save_indexes(changedProjects);
            if (share) {
                ++checkpoints;
                SharedVectors shared = read_shared(*share);
                import_shared(*share, shared);
                // Exports at checkpoints 4, 8 and so on. At the floor of 256 passages that is
                // about every 1024 passages sent.
                if (checkpoints % kExportEveryCheckpoints == 0) {
                    export_shared(*share, shared);
                }
            }
        }
    }
    if (stopped) {
        log_info("[kb] embedding stopped with {} passages to go", work.size() - embedded);
    }

    // Reached after a stop or an error as well, so vectors stored since the last checkpoint are
    // written too.
    save_indexes(changedProjects);
    if (share) {
        SharedVectors shared = read_shared(*share);
        export_shared(*share, shared);
    }
    if (embedded > 0) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        log_info("[kb] embedded {} passages in {:.0f} s", embedded, seconds);
    }
    // An error after some success is only logged and the count returned; the caller gets the error
    // only if nothing was embedded. A positive result therefore does not mean that the pass is
    // complete, which vectors_pending can tell.
    if (lastError) {
        if (embedded > 0) {
            log_warn("[kb] embedding stopped: {}", lastError->display());
            return embedded;
        }
        return std::unexpected(*lastError);
    }
    return embedded;
}

} // namespace pelnor
