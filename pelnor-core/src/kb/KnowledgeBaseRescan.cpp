// Bringing an opened KnowledgeBase up to date with its folders.
#include "kb/KnowledgeBase.h"

#include "kb/Chunking.h"
#include "kb/DocumentNames.h"
#include "kb/IndexChanges.h"
#include "kb/IndexJson.h"
#include "kb/ProjectFiles.h"
#include "kb/WalkDocuments.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"
#include "runtime/Utf8.h"

#include <set>

namespace pelnor {

namespace fs = std::filesystem;
using namespace kb;

namespace {

struct Delta {
    std::vector<std::string> gone;
    std::vector<ReadDocument> read;
    std::vector<std::pair<std::string, uint64_t>> touched;
};

bool unchanged(const FileMeta& meta, const DocumentStat& stat) {
    return meta.size == stat.size && (meta.mtime == 0 || meta.mtime == stat.mtime);
}

// What changed in a project folder, listed as `listing`, against the documents its index
// knows, `files`: both sorted by name, walked side by side. The listed documents to read
// again are left in `toRead`.
Delta changes(const DocumentListing& listing, const std::map<std::string, FileMeta>& files,
              std::vector<const DocumentListing::value_type*>& toRead) {
    Delta delta;
    auto known = files.begin();
    for (const auto& entry : listing) {
        const auto& [file, stat] = entry;
        for (; known != files.end() && known->first < file; ++known) {
            delta.gone.push_back(known->first);
        }
        if (known != files.end() && known->first == file) {
            const FileMeta& meta = (known++)->second;
            if (stat.size == meta.size && meta.mtime == 0) {
                delta.touched.emplace_back(file, stat.mtime);
            }
            if (unchanged(meta, stat)) {
                continue;
            }
            delta.gone.push_back(file);
        }
        toRead.push_back(&entry);
    }
    for (; known != files.end(); ++known) {
        delta.gone.push_back(known->first);
    }
    return delta;
}

// Reads and chunks the listed documents of project `name` in folder `path` into `delta`.
void read_changed(const std::string& name, const fs::path& path,
                  const std::vector<const DocumentListing::value_type*>& toRead, Delta& delta) {
    for (const auto* entry : toRead) {
        const auto& [file, stat] = *entry;
        auto text = read_listed_text(path, file);
        if (!text) {
            continue;
        }
        ReadDocument doc{file, {}, chunk_document(name, file, *text)};
        doc.meta = {stat.size, static_cast<uint32_t>(doc.chunks.size()), stat.mtime};
        delta.read.push_back(std::move(doc));
    }
}

} // namespace

bool KnowledgeBase::rescan() {
    // Phase 1: the projects the index knows, and those of an earlier version, which are
    // compared as if they knew no document.
    std::set<std::string> earlier;
    std::set<std::string> known;
    {
        std::lock_guard lock(projectMapMutex_);
        for (const auto& [name, project] : projectMap_) {
            known.insert(name);
            if (project.index.version != Index::kVersion) {
                earlier.insert(name);
            }
        }
    }
    // A folder is walked with no lock held, then compared under the lock with what its index
    // knows then, without copying that, and its changed documents read after the lock.
    auto compare = [this, &earlier](const std::string& name, const fs::path& path) {
        const DocumentListing listing = walk_documents(path, "");
        std::vector<const DocumentListing::value_type*> toRead;
        Delta delta;
        {
            static const std::map<std::string, FileMeta> none;
            std::lock_guard lock(projectMapMutex_);
            auto it = projectMap_.find(name);
            const bool fresh = earlier.contains(name) || it == projectMap_.end();
            delta = changes(listing, fresh ? none : it->second.index.files, toRead);
        }
        read_changed(name, path, toRead, delta);
        return delta;
    };

    // Phase 2: the disk, with the lock held only to compare.
    std::error_code ec;
    fs::directory_iterator probe(root_, ec);
    if (ec) {
        log_info("[kb] rescan: the folder cannot be listed, nothing changed");
        return false;
    }
    auto folders = project_folders(root_);
    std::set<std::string> listed;
    std::map<std::string, Delta> deltas;
    std::vector<Project> found;
    // Each project folder is walked and compared on a thread of its own: they share only the
    // lock of the comparisons, held briefly.
    std::vector<Future<Delta>> comparing;
    std::vector<Future<Project>> loading;
    for (const auto& [name, path] : folders) {
        listed.insert(name);
        if (!known.contains(name)) {
            loading.push_back(spawn_blocking([this, name, path] {
                fs::path indexDir = indexRoot_ / name;
                create_folders(indexDir);
                return Project{path, indexDir, load_project(name, path, indexDir)};
            }));
            continue;
        }
        comparing.push_back(
            spawn_blocking([&compare, &name, &path] { return compare(name, path); }));
    }
    // Every job reads this frame: all end before anything can leave it.
    std::vector<CoreResult<Delta>> compared;
    for (auto& job : comparing) {
        compared.push_back(job.get());
    }
    std::vector<CoreResult<Project>> loaded;
    for (auto& job : loading) {
        loaded.push_back(job.get());
    }
    std::size_t nextCompared = 0;
    std::size_t nextLoaded = 0;
    for (const auto& [name, path] : folders) {
        if (known.contains(name)) {
            auto& delta = compared[nextCompared++];
            deltas.emplace(name, delta ? std::move(*delta) : compare(name, path));
        } else if (auto& project = loaded[nextLoaded++]) {
            found.push_back(std::move(*project));
        } else {
            fs::path indexDir = indexRoot_ / name;
            create_folders(indexDir);
            found.push_back(Project{path, indexDir, load_project(name, path, indexDir)});
        }
    }

    // Phase 3: apply, under the lock, to the projects as they are now.
    bool changed = false;
    std::vector<std::pair<fs::path, std::string>> pending;
    {
        std::lock_guard lock(projectMapMutex_);
        std::size_t goneProjects = 0;
        for (auto it = projectMap_.begin(); it != projectMap_.end();) {
            if (listed.contains(it->first)) {
                ++it;
                continue;
            }
            if (!same_path(it->second.index_dir, it->second.dir)) {
                fs::remove(it->second.index_dir / kIndexFile, ec);
            }
            it = projectMap_.erase(it);
            ++goneProjects;
        }
        if (goneProjects > 0) {
            log_info("[kb] rescan: {} project folder(s) gone", goneProjects);
            changed = true;
        }
        for (Project& project : found) {
            std::string name = lossy_utf8(project.dir.filename().native());
            if (name.empty() || projectMap_.contains(name)) {
                continue;
            }
            log_info("[kb] rescan: a new project folder, {} file(s)", project.index.files.size());
            pending.emplace_back(project.index_dir / kIndexFile, index_to_json(project.index));
            projectMap_.emplace(std::move(name), std::move(project));
            changed = true;
        }
        for (auto& [name, delta] : deltas) {
            auto it = projectMap_.find(name);
            if (it == projectMap_.end()) {
                continue;
            }
            Index& index = it->second.index;
            if (earlier.contains(name)) {
                index.version = Index::kVersion;
                std::set<std::string> readNames;
                for (const ReadDocument& doc : delta.read) {
                    readNames.insert(doc.name);
                }
                delta.gone.clear();
                for (const auto& [file, meta] : index.files) {
                    if (!readNames.contains(file)) {
                        delta.gone.push_back(file);
                    }
                }
                log_info("[kb] rescan: an index of an earlier version, made again from {} file(s)",
                         delta.read.size());
            }
            for (const auto& [file, mtime] : delta.touched) {
                if (auto meta = index.files.find(file); meta != index.files.end()) {
                    meta->second.mtime = mtime;
                }
            }
            if (delta.gone.empty() && delta.read.empty()) {
                continue;
            }
            log_info("[kb] rescan: {} file(s) gone or changed, {} read", delta.gone.size(),
                     delta.read.size());
            apply_document_changes(index, delta.gone, std::move(delta.read));
            pending.emplace_back(it->second.index_dir / kIndexFile, index_to_json(index));
            changed = true;
        }
        if (projectMap_.empty()) {
            std::string name(kDefaultProject);
            create_folders(root_ / name);
            create_folders(indexRoot_ / name);
            projectMap_.emplace(name, Project{root_ / name, indexRoot_ / name, Index{}});
            changed = true;
        }
        if (changed) {
            std::lock_guard activeLock(activeListMutex_);
            std::erase_if(activeList_,
                          [&](const std::string& name) { return !projectMap_.contains(name); });
        }
    }

    // Phase 4: the files, after the lock.
    for (const auto& [path, text] : pending) {
        write_file(path, text);
    }
    if (changed) {
        save_active();
        rebuild_view();
    }
    return changed;
}

void KnowledgeBase::reindex() {
    rescan();
}

} // namespace pelnor
