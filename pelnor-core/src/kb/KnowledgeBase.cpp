/*
 * Opens a knowledge base, either from its document folders or from the stored indexes alone, and
 * then keeps the project map, the active list, the folders on disk and the search view in step.
 * The operations that change projects or the active list share one shape: they check the input,
 * alter the map and the list under their mutexes, release the locks, then write the active list
 * and rebuild the view. The locks have to be gone by then, because writing the list locks its
 * mutex again and a std::mutex cannot be taken twice by one thread. Listings are copies made under
 * the same mutexes, so callers may keep them.
 */
#include "kb/KnowledgeBase.h"

#include "kb/DocumentNames.h"
#include "kb/IndexJson.h"
#include "kb/ProjectFiles.h"
#include "kb/RecentlyDeleted.h"
#include "runtime/FileMoves.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <format>

namespace pelnor {

namespace fs = std::filesystem;
using namespace kb;

namespace {

// An active list that cannot be read is written again at the opening: the user's choice it
// held is kept beside first.
void keep_unreadable_state(const fs::path& file) {
    const auto bytes = read_file_bytes(file);
    // A missing file, an empty one and one that parses all need no copy; only bytes that
    // parse_active refuses are set aside.
    if (!bytes || bytes->empty() || parse_active(*bytes)) {
        return;
    }
    if (const auto aside = set_aside_unreadable(file)) {
        log_warn("[kb] {} unreadable, kept as {}; every project is active", file.string(),
                 aside->string());
    }
}

} // namespace

// The view starts as an empty SearchView, not null, so view() can be dereferenced at once. Both
// factories fill it with rebuild_view() before they hand the object out.
KnowledgeBase::KnowledgeBase(fs::path root, fs::path indexRoot,
                             std::map<std::string, Project> projects,
                             std::vector<std::string> active)
    : root_(std::move(root)), indexRoot_(std::move(indexRoot)), projectMap_(std::move(projects)),
      activeList_(std::move(active)), view_(std::make_shared<SearchView>()) {}

// Loading runs in parallel, but its results are collected in order on the calling thread, which
// also builds the map, so the map needs no lock until the object exists.
std::shared_ptr<KnowledgeBase> KnowledgeBase::create(const std::string& root,
                                                     const std::string& indexRoot) {
    fs::path rootPath(root);
    // Only the test for blankness trims: an index root of spaces falls back to the document root,
    // while any other value is used exactly as given.
    fs::path indexPath = trim(indexRoot).empty() ? rootPath : fs::path(indexRoot);
    create_folders(rootPath);
    create_folders(indexPath);

    // Projects are read and chunked side by side; each is its own folders' work.
    std::vector<std::pair<Project, Future<Index>>> loading;
    // Runs parallel to `loading`: names[i] belongs to loading[i], so both must grow in the same
    // iteration.
    std::vector<std::string> names;
    for (auto& [name, dir] : project_folders(rootPath)) {
        fs::path indexDir = indexPath / name;
        create_folders(indexDir);
        names.push_back(name);
        // The task captures copies, since it may still be running after this iteration's name and
        // folders are gone.
        loading.emplace_back(Project{dir, indexDir, Index{}}, spawn_blocking([name, dir, indexDir] {
                                 return load_project(name, dir, indexDir);
                             }));
    }
    std::map<std::string, Project> projects;
    for (std::size_t i = 0; i < loading.size(); ++i) {
        auto& [project, index] = loading[i];
        auto loaded = index.get();
        // When the pool's task gives no result, the project is loaded again on this thread, so it
        // still gets its place in the map.
        project.index =
            loaded ? std::move(*loaded) : load_project(names[i], project.dir, project.index_dir);
        projects.insert_or_assign(names[i], std::move(project));
    }
    // There is at least one project after opening, the same rule that delete_project keeps by
    // refusing to remove the last one.
    if (projects.empty()) {
        std::string name(kDefaultProject);
        create_folders(rootPath / name);
        create_folders(indexPath / name);
        projects.emplace(name, Project{rootPath / name, indexPath / name, Index{}});
    }
    // Has to come before the active list is written further down, which would overwrite the
    // unreadable bytes.
    keep_unreadable_state(indexPath / kStateFile);
    std::vector<std::string> active = load_active(indexPath, projects);
    std::shared_ptr<KnowledgeBase> kb(
        new KnowledgeBase(rootPath, indexPath, std::move(projects), std::move(active)));
    // The files are brought in line with what was loaded; most starts find them current and
    // write nothing, so that no disk sync holds up the opening.
    {
        std::lock_guard lock(kb->projectMapMutex_);
        for (const auto& [name, project] : kb->projectMap_) {
            write_file_if_changed(project.index_dir / kIndexFile, index_to_json(project.index));
        }
    }
    write_file_if_changed(indexPath / kStateFile, active_to_json(kb->active_projects()));
    kb->rebuild_view();
    return kb;
}

// Walks the index root rather than the document root: a folder becomes a project only if its
// stored index can be read. No default project is added, so the map may stay empty, and the active
// list worked out here stays in memory.
std::shared_ptr<KnowledgeBase> KnowledgeBase::cached(const std::string& root,
                                                     const std::string& indexRoot) {
    fs::path rootPath(root);
    fs::path indexPath(indexRoot);
    std::map<std::string, Project> projects;
    std::error_code ec;
    fs::directory_iterator it(indexPath, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                break;
            }
            std::string name = lossy_utf8(it->path().filename().native());
            // A separate error code keeps a failed check of one entry from looking like a failure
            // of the listing, which would end the loop.
            std::error_code statError;
            if (is_hidden_name(name) || !fs::is_directory(it->path(), statError)) {
                continue;
            }
            auto index = read_index_file(it->path(), name);
            if (!index) {
                continue;
            }
            // The document folder is only derived from the name; whether it exists is not checked
            // here.
            projects.insert_or_assign(name,
                                      Project{rootPath / name, it->path(), std::move(*index)});
        }
    }
    std::vector<std::string> active = load_active(indexPath, projects);
    std::shared_ptr<KnowledgeBase> kb(
        new KnowledgeBase(rootPath, indexPath, std::move(projects), std::move(active)));
    kb->rebuild_view();
    return kb;
}

// With projects a and b, a stored list of b, x, b, a gives b, a: the unknown x and the second b
// are dropped and the order is kept. If nothing remains, even because the stored list was empty,
// all projects become active in the map's order.
std::vector<std::string>
KnowledgeBase::load_active(const fs::path& indexRoot,
                           const std::map<std::string, Project>& projects) {
    std::vector<std::string> active;
    if (auto bytes = read_file_bytes(indexRoot / kStateFile)) {
        if (auto names = parse_active(*bytes)) {
            for (std::string& name : *names) {
                // A name listed twice would put its project's chunks in the view twice.
                if (projects.contains(name) &&
                    std::find(active.begin(), active.end(), name) == active.end()) {
                    active.push_back(std::move(name));
                }
            }
        }
    }
    if (active.empty()) {
        for (const auto& [name, project] : projects) {
            active.push_back(name);
        }
    }
    return active;
}

void KnowledgeBase::save_index(const Project& project) {
    write_file(project.index_dir / kIndexFile, index_to_json(project.index));
}

void KnowledgeBase::save_indexes(std::set<std::string>& names) {
    // The copies share their texts and vectors with the projects', so they are cheap to take;
    // each is written with no lock held, a block at a time, so that a large index is never
    // held whole as text.
    std::vector<std::pair<fs::path, Index>> pending;
    {
        std::lock_guard lock(projectMapMutex_);
        for (const std::string& name : names) {
            auto it = projectMap_.find(name);
            if (it != projectMap_.end()) {
                pending.emplace_back(it->second.index_dir / kIndexFile, it->second.index);
            }
        }
        // The whole set is emptied, including names that are no longer in the map, so a project
        // deleted in the meantime is not tried again.
        names.clear();
    }
    for (const auto& [path, index] : pending) {
        write_file_from(path, [&index](const TextSink& sink) { write_index_json(index, sink); });
    }
    publish_vectors();
}

// Takes a copy of the list under its mutex and writes it with the lock released. The caller must
// not hold activeListMutex_.
void KnowledgeBase::save_active() const {
    std::vector<std::string> names = active_projects();
    write_file(indexRoot_ / kStateFile, active_to_json(names));
}

std::vector<KbFile> KnowledgeBase::files() const {
    std::vector<KbFile> out;
    std::lock_guard lock(projectMapMutex_);
    for (const auto& [projectName, project] : projectMap_) {
        // Counts the chunks with a vector for each document of this project only, so equal file
        // names in two projects stay apart. The keys are views into the chunks, valid while the
        // lock is held. A document with three chunks, two of them embedded, gets 2; one without
        // vectors has no entry and gets 0.
        std::map<std::string_view, uint32_t> embedded;
        for (const Chunk& chunk : project.index.chunks) {
            if (!chunk.vec.empty()) {
                ++embedded[chunk.file];
            }
        }
        for (const auto& [name, meta] : project.index.files) {
            auto it = embedded.find(name);
            out.push_back(
                {name, projectName, meta.size, meta.chunks, it == embedded.end() ? 0 : it->second});
        }
    }
    return out;
}

std::vector<KbProject> KnowledgeBase::projects() const {
    std::vector<KbProject> out;
    // Both locks are held together so that the active flags match the projects listed.
    std::lock_guard mapLock(projectMapMutex_);
    std::lock_guard activeLock(activeListMutex_);
    for (const auto& [name, project] : projectMap_) {
        bool active = std::find(activeList_.begin(), activeList_.end(), name) != activeList_.end();
        out.push_back({name, static_cast<uint32_t>(project.index.files.size()),
                       static_cast<uint32_t>(project.index.chunks.size()), active});
    }
    return out;
}

std::vector<std::string> KnowledgeBase::active_projects() const {
    std::lock_guard lock(activeListMutex_);
    return activeList_;
}

void KnowledgeBase::set_active_projects(const std::vector<std::string>& names) {
    {
        // Holding the map as well keeps a project from being deleted between the check of its name
        // and its entry into the list. Unlike at loading, a list that ends up empty stays empty
        // here.
        std::lock_guard mapLock(projectMapMutex_);
        std::lock_guard activeLock(activeListMutex_);
        activeList_.clear();
        for (const std::string& name : names) {
            if (projectMap_.contains(name) &&
                std::find(activeList_.begin(), activeList_.end(), name) == activeList_.end()) {
                activeList_.push_back(name);
            }
        }
    }
    save_active();
    rebuild_view();
}

bool KnowledgeBase::is_empty() const {
    // Asks the view, not the project map, so chunks of inactive projects do not count.
    return view()->size() == 0;
}

CoreResult<void> KnowledgeBase::create_project(std::string_view rawName) {
    auto name = valid_project_name(rawName);
    if (!name) {
        return std::unexpected(name.error());
    }
    const fs::path dir = root_ / *name;
    std::error_code ec;
    // A folder that already exists is no error, so documents already in it stay where they are.
    fs::create_directories(dir, ec);
    if (ec) {
        return std::unexpected(
            CoreError::internal(std::format("create project: {}", ec.message())));
    }
    const fs::path indexDir = indexRoot_ / *name;
    create_folders(indexDir);
    {
        std::lock_guard mapLock(projectMapMutex_);
        // For a name already in the map this keeps the existing project and its index; replacing
        // the entry would lose the loaded chunks. The call then merely makes the project active.
        projectMap_.try_emplace(*name, Project{dir, indexDir, Index{}});
        std::lock_guard activeLock(activeListMutex_);
        if (std::find(activeList_.begin(), activeList_.end(), *name) == activeList_.end()) {
            activeList_.push_back(*name);
        }
    }
    save_active();
    rebuild_view();
    return {};
}

CoreResult<void> KnowledgeBase::delete_project(std::string_view name) {
    {
        std::lock_guard mapLock(projectMapMutex_);
        if (projectMap_.size() <= 1) {
            return std::unexpected(
                CoreError::unavailable("keep at least one project / 至少保留一个项目"));
        }
        auto it = projectMap_.find(std::string(name));
        if (it == projectMap_.end()) {
            return std::unexpected(
                CoreError::unavailable(std::format("no such project: {}", name)));
        }
        // What the application did not move to Recently deleted before goes there now, as
        // the project's folder; if that fails, nothing is deleted.
        Project& project = it->second;
        std::error_code ec;
        // When index and documents share a folder, the index file is removed first so that it does
        // not travel along to Recently deleted. If the move then fails, save_index writes it back
        // from memory.
        if (same_path(project.index_dir, project.dir)) {
            fs::remove(project.dir / kIndexFile, ec);
        }
        if (std::error_code moveFailed = move_to_recently_deleted(root_, project.dir)) {
            save_index(project);
            return std::unexpected(CoreError::internal(
                std::format("move {} to Recently deleted: {}", name, moveFailed.message())));
        }
        // A separate index folder is removed only once the documents have been moved, so a failed
        // move leaves it intact.
        if (!same_path(project.index_dir, project.dir)) {
            fs::remove_all(project.index_dir, ec);
        }
        // `project` refers into this map entry, so its last use must come before the erase.
        projectMap_.erase(it);
        std::lock_guard activeLock(activeListMutex_);
        std::erase(activeList_, std::string(name));
    }
    save_active();
    rebuild_view();
    return {};
}

CoreResult<void> KnowledgeBase::rename_project(std::string_view oldName, std::string_view rawNew) {
    auto checked = valid_project_name(rawNew);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    const std::string& newName = *checked;
    // Compares the checked form of the new name. Equal names succeed at once, without looking
    // whether such a project exists.
    if (newName == oldName) {
        return {};
    }
    {
        std::lock_guard mapLock(projectMapMutex_);
        if (projectMap_.contains(newName)) {
            return std::unexpected(
                CoreError::unavailable(std::format("project exists / 项目已存在: {}", newName)));
        }
        auto it = projectMap_.find(std::string(oldName));
        if (it == projectMap_.end()) {
            return std::unexpected(
                CoreError::unavailable(std::format("no such project: {}", oldName)));
        }
        Project& project = it->second;
        const fs::path newDir = root_ / newName;
        std::error_code ec;
        // The document folder moves first, and only its failure is reported: at this point neither
        // the map nor the index folder has changed, so returning leaves the project as it was.
        fs::rename(project.dir, newDir, ec);
        if (ec) {
            return std::unexpected(CoreError::internal(std::format("rename: {}", ec.message())));
        }
        const bool indexInDocuments = same_path(project.index_dir, project.dir);
        // An index kept among the documents has already moved with them; only a separate index
        // folder needs a rename of its own.
        fs::path newIndexDir = indexInDocuments ? newDir : indexRoot_ / newName;
        if (!indexInDocuments) {
            fs::rename(project.index_dir, newIndexDir, ec);
        }
        // If the index folder could not be renamed, this creates the new one, and save_index below
        // fills it from the index in memory.
        create_folders(newIndexDir);
        // Taken out before the erase, which destroys the entry that `project` refers to.
        Project moved = std::move(project);
        projectMap_.erase(it);
        moved.dir = newDir;
        moved.index_dir = newIndexDir;
        // Each chunk carries its project's name, so the index would go on naming the old project
        // without this.
        for (Chunk& chunk : moved.index.chunks) {
            chunk.project = newName;
        }
        save_index(moved);
        projectMap_.emplace(newName, std::move(moved));
        std::lock_guard activeLock(activeListMutex_);
        // The name is replaced in place, so the project keeps its position: renaming b to c turns
        // b, a into c, a. An inactive project stays inactive.
        for (std::string& active : activeList_) {
            if (active == oldName) {
                active = newName;
            }
        }
    }
    save_active();
    rebuild_view();
    return {};
}

} // namespace pelnor
