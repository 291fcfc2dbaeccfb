// Vectors of KnowledgeBase shared with the user's other devices through a shared folder.
#include "kb/KnowledgeBase.h"

#include "kb/ChunkKey.h"
#include "kb/DocumentNames.h"
#include "kb/IndexJson.h"
#include "kb/ProjectFiles.h"
#include "kb/VecFile.h"
#include "runtime/Log.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace pelnor {

namespace fs = std::filesystem;
using namespace kb;

namespace {

// `device` and `model` become folder names under the shared folder; one that could name
// another place (".", "..", a "/" or NUL) would let the exchange read, write and sweep
// files outside it.
bool usable_folder_name(std::string_view name) {
    // Only the exact names "." and ".." are refused, so "a..b" passes. An empty name passes too;
    // set_vector_share() tests for blank ones itself.
    return name != "." && name != ".." && name.find('/') == name.npos &&
           name.find('\0') == name.npos;
}

// Made from heading and text alone, without file or project, so the same passage finds its vector
// under another document name or on another device.
ChunkKey key_of(const Chunk& chunk) {
    return chunk_key(chunk.heading, chunk.text);
}

// A write cut short (a crash, a full disk, or the ".vec.part" files of earlier versions)
// leaves its temporary file in this device's own folder. One untouched for an hour is no
// write under way, in this process or another of this device, and goes.
void remove_stale_temporaries(const fs::path& ownFolder) {
    constexpr auto kStaleAfter = std::chrono::hours(1);
    const auto now = fs::file_time_type::clock::now();
    std::error_code ec;
    fs::directory_iterator it(ownFolder, ec);
    // A folder that does not exist yet sets `ec`, and the loop does not run.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For example, ".notes.vec.4711.3.tmp" gives "notes.vec" and is ours, while a temporary
        // file for "notes.json" is left alone.
        const auto target = temporary_file_target(name);
        const bool ours = name.ends_with(".vec.part") || (target && target->ends_with(".vec"));
        std::error_code statError;
        if (!ours || !it->is_regular_file(statError)) {
            continue;
        }
        const auto modified = it->last_write_time(statError);
        // A file that vanished since it was listed sets statError and is passed over.
        if (!statError && now - modified > kStaleAfter) {
            fs::remove(it->path(), statError);
        }
    }
}

} // namespace

// The local model is remembered whether or not sharing is on. Sharing needs all three values
// non-blank and both folder names usable; otherwise the setting is cleared and
// sync_shared_vectors() returns 0.
void KnowledgeBase::set_vector_share(const std::string& dir, const std::string& device,
                                     const std::string& model) {
    {
        std::lock_guard lock(localModelMutex_);
        localModel_ = std::string(trim(model));
    }
    std::optional<VectorShare> setting;
    if (!trim(dir).empty() && !trim(device).empty() && !trim(model).empty() &&
        usable_folder_name(device) && usable_folder_name(model)) {
        setting = VectorShare{dir, device, model};
    }
    std::lock_guard lock(vectorShareMutex_);
    bool same = (!setting && !vectorShare_) ||
                (setting && vectorShare_ && same_path(setting->dir, vectorShare_->dir) &&
                 setting->device == vectorShare_->device && setting->model == vectorShare_->model);
    // exported_ tells what the files of the former folder, device and model hold. Kept after a
    // change, it would make export_shared() skip files that the new place lacks.
    if (!same) {
        std::lock_guard exportedLock(exportedMutex_);
        exported_.clear();
    }
    vectorShare_ = std::move(setting);
}

// Reads the shared folder once and lets import and export both judge by that reading. The import
// comes first, so that vectors it takes from other devices are known to the export and not
// published a second time. Returns the number of vectors taken.
uint32_t KnowledgeBase::sync_shared_vectors() {
    std::optional<VectorShare> share;
    {
        std::lock_guard lock(vectorShareMutex_);
        // Copied, so that the lock is not held through the file work below; a setting changed
        // meanwhile counts from the next call.
        share = vectorShare_;
    }
    if (!share) {
        return 0;
    }
    remove_stale_temporaries(fs::path(share->dir) / share->model / share->device);
    SharedVectors shared = read_shared(*share);
    uint32_t taken = import_shared(*share, shared);
    export_shared(*share, shared);
    return taken;
}

SharedVectors KnowledgeBase::read_shared(const VectorShare& share) {
    SharedVectors shared;
    std::error_code ec;
    fs::directory_iterator devices(fs::path(share.dir) / share.model, ec);
    if (ec) {
        return shared;
    }
    for (; devices != fs::directory_iterator(); devices.increment(ec)) {
        if (ec) {
            break;
        }
        std::string name = lossy_utf8(devices->path().filename().native());
        if (is_hidden_name(name)) {
            continue;
        }
        const bool own = name == share.device;
        std::error_code listError;
        fs::directory_iterator files(devices->path(), listError);
        // A plain file among the device folders, or a folder that cannot be listed, ends here
        // without costing the other devices' vectors.
        if (listError) {
            continue;
        }
        for (; files != fs::directory_iterator(); files.increment(listError)) {
            if (listError) {
                break;
            }
            if (files->path().extension() != ".vec") {
                continue;
            }
            auto content = read_vec_file(files->path(), share.model);
            if (!content) {
                continue;
            }
            auto& target = own ? shared.own : shared.others;
            for (VecRecord& record : content->records) {
                // When several files hold the same key, the one read last wins. Directory order is
                // unspecified, so nothing may depend on which it is.
                target.insert_or_assign(record.key, std::move(record.vec));
            }
            if (!own && !content->records.empty()) {
                ++shared.other_files;
            }
        }
    }
    return shared;
}

// Fills chunks that have no vector from the shared ones and leaves existing vectors of the same
// model as they are. The device's own files serve too, which brings vectors back after the local
// index has lost them.
uint32_t KnowledgeBase::import_shared(const VectorShare& share, const SharedVectors& shared) {
    if (shared.others.empty() && shared.own.empty()) {
        return 0;
    }
    auto lookup = [&](const ChunkKey& key) -> const std::vector<float>* {
        if (auto it = shared.others.find(key); it != shared.others.end()) {
            return &it->second;
        }
        if (auto it = shared.own.find(key); it != shared.own.end()) {
            return &it->second;
        }
        return nullptr;
    };
    uint64_t total = 0;
    // The JSON is made under the map lock but written after it, so that a slow disk does not hold
    // up other users of the map.
    std::vector<std::pair<fs::path, std::string>> pending;
    {
        std::lock_guard lock(projectMapMutex_);
        for (auto& [name, project] : projectMap_) {
            Index& index = project.index;
            if (index.embed_model != share.model) {
                // A project of another model changes over only if at least one of its chunks is
                // found. Of 10 chunks with 3 found, 3 get the shared vector and the other 7 are
                // left without one, as vectors of two models cannot be compared.
                bool matches =
                    std::any_of(index.chunks.begin(), index.chunks.end(),
                                [&](const Chunk& chunk) { return lookup(key_of(chunk)); });
                if (!matches) {
                    continue;
                }
                // The project adopts the shared model: its old vectors are of another one.
                for (Chunk& chunk : index.chunks) {
                    chunk.vec.clear();
                }
                index.embed_model = share.model;
            }
            uint64_t count = 0;
            for (Chunk& chunk : index.chunks) {
                if (!chunk.vec.empty()) {
                    continue;
                }
                if (const std::vector<float>* vec = lookup(key_of(chunk))) {
                    chunk.vec = *vec;
                    ++count;
                }
            }
            // An adopted project always gets here: the chunk that matched was cleared above and
            // has just been filled.
            if (count > 0) {
                total += count;
                pending.emplace_back(project.index_dir / kIndexFile, index_to_json(index));
            }
        }
    }
    for (const auto& [path, text] : pending) {
        write_file(path, text);
    }
    if (total > 0) {
        // Called after the map lock is released, because rebuild_view() takes that lock itself.
        rebuild_view();
        log_info("[kb] took {} vectors from the shared folder ({} files of other devices with {} "
                 "vectors, {} of this device's own)",
                 total, shared.other_files, shared.others.size(), shared.own.size());
    }
    return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

// Chooses what to publish under the map lock, then writes without it. exportWriteMutex_ is held
// throughout, so two exports cannot write or remove the same files at once.
void KnowledgeBase::export_shared(const VectorShare& share, const SharedVectors& shared) {
    std::lock_guard writeLock(exportWriteMutex_);
    const fs::path ownFolder = fs::path(share.dir) / share.model / share.device;
    struct Pending {
        std::string project;
        uint64_t count;
        uint64_t fingerprint;
        std::vector<std::pair<ChunkKey, ChunkVector>> records;
    };
    std::vector<Pending> pending;
    std::set<std::string> names;
    {
        std::lock_guard mapLock(projectMapMutex_);
        std::lock_guard exportedLock(exportedMutex_);
        for (const auto& [name, project] : projectMap_) {
            // Entered before the model is tested, so the sweep at the end spares the file of a
            // project that now uses another model.
            names.insert(name);
            if (project.index.embed_model != share.model) {
                continue;
            }
            Pending entry{name, 0, 0, {}};
            std::vector<ChunkKey> keys;
            for (const Chunk& chunk : project.index.chunks) {
                if (chunk.vec.empty()) {
                    continue;
                }
                ChunkKey key = key_of(chunk);
                // Publish what this device already publishes, and what no other device does.
                if (shared.own.contains(key) || !shared.others.contains(key)) {
                    keys.push_back(key);
                    entry.records.emplace_back(key, chunk.vec);
                }
            }
            entry.count = keys.size();
            entry.fingerprint = key_fingerprint(keys);
            // Stands for the chosen keys, not for the vectors' values; an equal pair means the
            // file need not be written.
            const std::pair<uint64_t, uint64_t> selection{entry.count, entry.fingerprint};
            if (auto it = exported_.find(name); it != exported_.end()) {
                if (it->second == selection) {
                    continue;
                }
            } else {
                // First export of this project since exported_ was cleared or the process began:
                // the file's own count and fingerprint are compared instead, which saves rewriting
                // every file after a start. A missing or unreadable file counts as {0, 0}.
                std::pair<uint64_t, uint64_t> onDisk{0, 0};
                if (auto file = read_vec_file(ownFolder / (name + ".vec"), share.model)) {
                    onDisk = {file->count, file->fingerprint};
                }
                if (onDisk == selection) {
                    exported_[name] = selection;
                    continue;
                }
            }
            pending.push_back(std::move(entry));
        }
    }
    uint64_t total = 0;
    uint64_t unshared = 0;
    std::string firstFailure;
    // Locks anew for each entry, as exportedMutex_ is not held during the writes.
    auto record = [&](const std::string& name, std::pair<uint64_t, uint64_t> selection) {
        std::lock_guard lock(exportedMutex_);
        exported_[name] = selection;
    };
    for (Pending& entry : pending) {
        const fs::path file = ownFolder / (entry.project + ".vec");
        std::error_code ec;
        // Nothing left to publish, for instance because the others hold every key: the file goes
        // instead of staying behind with old records.
        if (entry.count == 0) {
            fs::remove(file, ec);
            record(entry.project, {0, 0});
            continue;
        }
        create_folders(ownFolder);
        // The file is encoded with one vector length, and the first record sets it. With lengths
        // 384, 384 and 768, two records are written.
        const auto dims = static_cast<uint32_t>(entry.records.front().second.size());
        std::erase_if(entry.records, [&](const auto& r) { return r.second.size() != dims; });
        const std::string bytes = encode_vec_file(share.model, dims, entry.records);
        // Whole or not at all: the other devices read the shared folder at any moment, and a
        // full disk leaves nothing cut off there. A failed file is tried again next time.
        if (const std::error_code error = write_file(file, bytes)) {
            // No record() here: exported_ then does not match the selection, which is what brings
            // the next try. Only the first failure's message is kept for the log.
            unshared += entry.records.size();
            if (firstFailure.empty()) {
                firstFailure = entry.project + ".vec: " + error.message();
            }
            continue;
        }
        total += entry.records.size();
        record(entry.project, {entry.count, entry.fingerprint});
    }
    // Removes this device's .vec files whose stem is no project's name, such as those of a deleted
    // or renamed project. With the one project "notes", "old.vec" goes and "notes.vec" stays.
    // Other devices' folders are not touched.
    std::error_code ec;
    fs::directory_iterator it(ownFolder, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                break;
            }
            const fs::path& path = it->path();
            if (path.extension() == ".vec" && !names.contains(lossy_utf8(path.stem().native()))) {
                std::error_code removeError;
                fs::remove(path, removeError);
            }
        }
    }
    if (total > 0) {
        log_info("[kb] shared {} vectors with the other devices", total);
    }
    if (unshared > 0) {
        log_warn("[kb] could not share {} vectors with the other devices: {}", unshared,
                 firstFailure);
    }
}

} // namespace pelnor
