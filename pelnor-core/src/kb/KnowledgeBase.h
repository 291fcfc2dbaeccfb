#pragma once

#include "kb/ApiEmbedding.h"
#include "kb/Chunk.h"
#include "kb/EmbedSource.h"
#include "kb/KbFile.h"
#include "kb/KbProject.h"
#include "kb/LocalEmbedding.h"
#include "kb/Passage.h"
#include "kb/Project.h"
#include "kb/SearchView.h"
#include "kb/SharedVectors.h"
#include "kb/VectorShare.h"
#include "runtime/CoreError.h"
#include "runtime/Future.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelnor {

// The user's knowledge base: projects, each a folder of documents and meeting records with
// one stored index, searched by keywords and vectors, embedded in the background, and
// sharing vectors with the user's other devices through a shared folder.
//
// Ownership: shared. The application, the embedding pass and the core's engines hold it;
// an awaitable operation keeps it alive until its work ends.
// Threads: every operation may be called from any thread. Each field sits behind a mutex
// of its own; where several are taken the order is project map, active list, live text,
// view; the exported map after the project map and after the sharing setting; the local
// embedder before the local model name. No lock is held across a wait for an embedding.
// Errors: failing operations return CoreError (Unavailable for bad input, Internal with the
// operating system's text for a failed file step the operation is about). Every other
// file-system failure is ignored, and no user document is ever changed by the index.
class KnowledgeBase : public std::enable_shared_from_this<KnowledgeBase> {
public:
    static constexpr std::string_view kDefaultEmbeddingModel = "text-embedding-3-small";

    // Scans the folders and rewrites every index. A blank index root means the root serves
    // as the index root. Never fails: at worst the knowledge base holds what could be read.
    static std::shared_ptr<KnowledgeBase> create(const std::string& root,
                                                 const std::string& indexRoot);

    // Opens the stored indexes as they are (any version), writing and creating nothing.
    static std::shared_ptr<KnowledgeBase> cached(const std::string& root,
                                                 const std::string& indexRoot);

    KnowledgeBase(const KnowledgeBase&) = delete;
    KnowledgeBase& operator=(const KnowledgeBase&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] const std::filesystem::path& index_root() const { return indexRoot_; }

    // --- Listings and projects ---------------------------------------------------------

    // Every document of every project, by project then name (bytes ascending).
    [[nodiscard]] std::vector<KbFile> files() const;
    // Every project, by name.
    [[nodiscard]] std::vector<KbProject> projects() const;
    // The active (searched) projects in their stored order.
    [[nodiscard]] std::vector<std::string> active_projects() const;
    // Keeps the names that are projects, in order, each once; writes "kb.json".
    void set_active_projects(const std::vector<std::string>& names);
    // True when the search view holds no chunk.
    [[nodiscard]] bool is_empty() const;

    [[nodiscard]] CoreResult<void> create_project(std::string_view name);
    [[nodiscard]] CoreResult<void> delete_project(std::string_view name);
    [[nodiscard]] CoreResult<void> rename_project(std::string_view oldName,
                                                  std::string_view newName);

    // Reads `f(project map)` under the project map's mutex (the research agent's catalog).
    template <class F> decltype(auto) with_project_map(F&& f) const {
        std::lock_guard lock(projectMapMutex_);
        return f(std::as_const(projectMap_));
    }

    // --- Rescan ------------------------------------------------------------------------

    // Brings the knowledge base up to date with its folders: new, changed and gone
    // documents and project folders, indexes of an earlier version. True when anything
    // changed. Blocks the caller for the disk work, holding no lock meanwhile but to compare
    // each folder's listing with its index.
    bool rescan();
    void reindex();

    // --- Documents ---------------------------------------------------------------------

    // Copies a picked text file into a project under its own file name.
    [[nodiscard]] CoreResult<std::string> add_file(const std::filesystem::path& path,
                                                   std::string_view project);
    // Copies a picked text file into a project under a checked relative name.
    [[nodiscard]] CoreResult<std::string>
    add_file_as(const std::filesystem::path& path, std::string_view project, std::string_view name);
    // Stores text under a cleaned single-part name.
    [[nodiscard]] CoreResult<std::string>
    add_document(std::string_view project, std::string_view name, std::string_view content);
    // Stores text under a checked relative name.
    [[nodiscard]] CoreResult<std::string>
    add_document_as(std::string_view project, std::string_view name, std::string_view content);
    // Deletes a document and its empty parent folders; never fails.
    void remove_file(std::string_view project, std::string_view name);
    // Carries a document, with its vectors, to another project.
    [[nodiscard]] CoreResult<void> move_file(std::string_view name, std::string_view from,
                                             std::string_view to);

    // --- Search ------------------------------------------------------------------------

    // Raw BM25 over the view, best max(k, 1).
    [[nodiscard]] std::vector<Passage> search(std::string_view query, uint32_t k) const;
    // Keyword and vector search of one query, fused scores from 0 to 1.
    [[nodiscard]] Future<std::vector<Passage>> search_hybrid(std::string query, uint32_t k);
    // Keyword and vector search of several phrasings of one question, fused into one list.
    // Never fails: a failed query embedding is logged and keywords serve alone.
    [[nodiscard]] Future<std::vector<Passage>> search_hybrid_any(std::vector<std::string> queries,
                                                                 uint32_t k);
    // Rebuilds the search view from the active projects and the live chunks.
    void rebuild_view();
    // The view current now; it never changes.
    [[nodiscard]] std::shared_ptr<const SearchView> view() const;

    // --- Live meeting text -------------------------------------------------------------

    // Replaces the live chunks with the chunks of `text` and rebuilds the view.
    void set_live_text(std::string_view text);
    [[nodiscard]] uint32_t live_chunks() const;
    // A copy of the live chunks.
    [[nodiscard]] std::vector<Chunk> live_chunk_list() const;

    // --- Embedding source and background embedding -------------------------------------

    void set_embedder(std::shared_ptr<LocalEmbedding> embedder);
    // True also asks a running pass to stop at its next batch.
    void set_embedder_paused(bool paused);
    // Replaces the client; a blank model name keeps the previous one.
    void set_llm(std::shared_ptr<ApiEmbedding> llm, std::string_view embeddingModel);
    // The source to use now, if any.
    [[nodiscard]] std::optional<EmbedSource> embed_source() const;

    // One embedding pass: the chunks without a vector, 32 at a time, saved at checkpoints
    // and at the end. Gives the number of chunks that received a vector; fails with
    // Unavailable when there is no source, or with the embedder's error when its first
    // batch fails. Runs on the runtime's blocking pool.
    [[nodiscard]] Future<uint32_t> embed_pending();
    // Ends the pass that the last embed_pending() started before its next batch, even one
    // that has not reached a worker yet.
    void stop_embedding();
    // Drops every vector of every project and saves all indexes.
    void clear_vectors();
    // How many chunks the current source still has to embed.
    [[nodiscard]] uint32_t vectors_pending() const;

    // --- Vectors shared between devices ------------------------------------------------

    // Sharing is on when all three are non-blank; `model` trimmed is also the local model
    // name that the embedding source waits for.
    void set_vector_share(const std::string& dir, const std::string& device,
                          const std::string& model);
    // One exchange; gives the number of chunks that received a vector from the folder.
    uint32_t sync_shared_vectors();

    [[nodiscard]] static SharedVectors read_shared(const VectorShare& share);
    uint32_t import_shared(const VectorShare& share, const SharedVectors& shared);
    void export_shared(const VectorShare& share, const SharedVectors& shared);

private:
    KnowledgeBase(std::filesystem::path root, std::filesystem::path indexRoot,
                  std::map<std::string, Project> projects, std::vector<std::string> active);

    // The active list from "kb.json": its names that are projects, in order, each once;
    // every project in byte order when none is.
    static std::vector<std::string> load_active(const std::filesystem::path& indexRoot,
                                                const std::map<std::string, Project>& projects);

    // Writes one project's "index.json"; the caller holds the project map.
    static void save_index(const Project& project);
    // Writes the named projects' indexes (after releasing the lock), empties the set, and
    // publishes their vectors to search.
    void save_indexes(std::set<std::string>& names);
    // Writes "kb.json" from the active list.
    void save_active() const;

    // The view with new live chunks and the projects' part of the current view: what
    // rebuild_view gives when only the live text changed, without building the projects'
    // part again. Every change to the projects or the active list ends with rebuild_view.
    void rebuild_live_view();

    // What rebuild_view gives, for a change of vectors alone: while the active projects' texts
    // are those of the current view, their keyword statistics are kept and only the vectors
    // are taken in again; otherwise the view is rebuilt.
    void publish_vectors();

    CoreResult<void> store_document(std::string_view project, const std::string& name,
                                    std::string_view content);

    CoreResult<uint32_t> run_embedding_pass();

    const std::filesystem::path root_;
    const std::filesystem::path indexRoot_;

    mutable std::mutex projectMapMutex_;
    std::map<std::string, Project> projectMap_;
    mutable std::mutex activeListMutex_;
    std::vector<std::string> activeList_;
    mutable std::mutex liveMutex_;
    std::vector<Chunk> live_;
    mutable std::mutex viewMutex_;
    std::shared_ptr<const SearchView> view_;

    mutable std::mutex llmMutex_;
    std::shared_ptr<ApiEmbedding> llm_;
    mutable std::mutex embeddingModelMutex_;
    std::string embeddingModel_{kDefaultEmbeddingModel};
    mutable std::mutex embedderMutex_;
    std::shared_ptr<LocalEmbedding> embedder_;
    mutable std::mutex vectorShareMutex_;
    std::optional<VectorShare> vectorShare_;
    mutable std::mutex localModelMutex_;
    std::string localModel_;
    mutable std::mutex exportedMutex_;
    std::map<std::string, std::pair<uint64_t, uint64_t>> exported_;
    // Keeps two exports from writing one project's ".vec.part" at once. Taken before any
    // other lock of the export.
    std::mutex exportWriteMutex_;

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> paused_{false};
};

} // namespace pelnor
