// Single documents of KnowledgeBase: adding, removing and moving them between projects.
#include "kb/KnowledgeBase.h"

#include "kb/Chunking.h"
#include "kb/DocumentNames.h"
#include "kb/ProjectFiles.h"
#include "kb/WalkDocuments.h"
#include "runtime/Utf8.h"

#include <algorithm>
#include <format>

namespace pelnor {

namespace fs = std::filesystem;
using namespace kb;

namespace {

// Deletes the folders of `name` below `base` that are left empty, deepest first, each after
// its ".DS_Store"; stops at the first that still holds something. `base` itself stays.
void prune_empty_dirs(const fs::path& base, std::string_view name) {
    // For "a/b/c.md" this starts at base/a/b, and the two slashes allow two rounds, base/a/b and
    // then base/a. The count of slashes is what keeps the climb from reaching `base`, so a name
    // without a slash removes nothing.
    fs::path folder = (base / std::string(name)).parent_path();
    std::error_code ec;
    for (std::size_t depth = std::count(name.begin(), name.end(), '/'); depth > 0; --depth) {
        fs::remove(folder / ".DS_Store", ec);
        // fs::remove deletes a directory only when it is empty and sets `ec` when it is not. It
        // returns false without an error for a folder that does not exist, which ends the climb
        // too.
        if (!fs::remove(folder, ec) || ec) {
            return;
        }
        folder = folder.parent_path();
    }
}

} // namespace

// Writes the document to disk and then replaces its entry and chunks in the index, all under
// projectMapMutex_. `name` goes into the path as it is, so callers pass it through one of the name
// checks first. The view is not refreshed here: callers run rebuild_view after this returns and
// the lock is released.
CoreResult<void> KnowledgeBase::store_document(std::string_view projectName,
                                               const std::string& name, std::string_view content) {
    std::lock_guard lock(projectMapMutex_);
    auto it = projectMap_.find(std::string(projectName));
    if (it == projectMap_.end()) {
        return std::unexpected(
            CoreError::unavailable(std::format("no such project / 项目不存在: {}", projectName)));
    }
    Project& project = it->second;
    const fs::path path = project.dir / name;
    std::error_code ec;
    // A name may hold subfolders, as in "notes/a.md". Folders that already exist are no error.
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
        return std::unexpected(
            CoreError::internal(std::format("folder for {}: {}", name, ec.message())));
    }
    // The index is touched only after the write has succeeded, so a failure here leaves the old
    // entry and chunks in place.
    if (auto error = write_file(path, content)) {
        return std::unexpected(
            CoreError::internal(std::format("write {}: {}", name, error.message())));
    }
    std::vector<Chunk> chunks = chunk_document(projectName, name, content);
    // Storing under an existing name replaces the document: without this its old chunks would stay
    // beside the new ones.
    std::erase_if(project.index.chunks, [&](const Chunk& chunk) { return chunk.file == name; });
    const auto count = static_cast<uint32_t>(chunks.size());
    for (Chunk& chunk : chunks) {
        project.index.chunks.push_back(std::move(chunk));
    }
    // The mtime is read back after the write, because rescan compares size and mtime with the file
    // on disk to decide whether to read it again.
    project.index.files[name] = {content.size(), count, file_mtime(path)};
    save_index(project);
    return {};
}

// Only the last component of `path` becomes the name, so the copy lands directly in the project
// folder and takes the place of a document of that name.
CoreResult<std::string> KnowledgeBase::add_file(const fs::path& path, std::string_view project) {
    std::string name = lossy_utf8(path.filename().native());
    if (!is_document_name(name)) {
        return std::unexpected(CoreError::unavailable(
            std::format("unsupported file type: {} (use .md or .txt)", name)));
    }
    auto text = read_text_file(path);
    if (!text) {
        return std::unexpected(CoreError::internal(std::format("read {}: {}", name, text.error())));
    }
    if (auto stored = store_document(project, name, *text); !stored) {
        return std::unexpected(stored.error());
    }
    rebuild_view();
    return name;
}

// Here the extension and form of the source path do not matter, only `rawName` is checked. A
// refused name comes back as the error before the file is read.
CoreResult<std::string> KnowledgeBase::add_file_as(const fs::path& path, std::string_view project,
                                                   std::string_view rawName) {
    auto name = valid_file_name(rawName);
    if (!name) {
        return name;
    }
    auto text = read_text_file(path);
    if (!text) {
        return std::unexpected(
            CoreError::internal(std::format("read {}: {}", *name, text.error())));
    }
    if (auto stored = store_document(project, *name, *text); !stored) {
        return std::unexpected(stored.error());
    }
    rebuild_view();
    return name;
}

// The name is cleaned instead of refused, so the stored name can differ from `rawName`; callers
// should go on with the returned one.
CoreResult<std::string> KnowledgeBase::add_document(std::string_view project,
                                                    std::string_view rawName,
                                                    std::string_view content) {
    std::string name = clean_document_name(rawName);
    if (auto stored = store_document(project, name, content); !stored) {
        return std::unexpected(stored.error());
    }
    rebuild_view();
    return name;
}

CoreResult<std::string> KnowledgeBase::add_document_as(std::string_view project,
                                                       std::string_view rawName,
                                                       std::string_view content) {
    auto name = valid_file_name(rawName);
    if (!name) {
        return name;
    }
    if (auto stored = store_document(project, *name, content); !stored) {
        return std::unexpected(stored.error());
    }
    rebuild_view();
    return name;
}

// Reports nothing: an unknown project or a refused name changes neither disk nor index, and the
// view is rebuilt in either case.
void KnowledgeBase::remove_file(std::string_view projectName, std::string_view name) {
    {
        std::lock_guard lock(projectMapMutex_);
        auto it = projectMap_.find(std::string(projectName));
        // A name that could climb out of the project folder never reaches the disk.
        if (it != projectMap_.end() && is_safe_relative_name(name)) {
            Project& project = it->second;
            std::error_code ec;
            // `ec` is not read, so a file that is already gone from disk still loses its entry and
            // chunks below.
            fs::remove(project.dir / std::string(name), ec);
            prune_empty_dirs(project.dir, name);
            project.index.files.erase(std::string(name));
            std::erase_if(project.index.chunks,
                          [&](const Chunk& chunk) { return chunk.file == name; });
            save_index(project);
        }
    }
    rebuild_view();
}

// Moves the file together with its metadata and chunks, so it is neither read nor chunked again.
// Both projects change under one hold of projectMapMutex_, and the view is rebuilt after it.
CoreResult<void> KnowledgeBase::move_file(std::string_view rawName, std::string_view from,
                                          std::string_view to) {
    if (from == to) {
        return {};
    }
    const std::string name(rawName);
    {
        std::lock_guard lock(projectMapMutex_);
        auto target = projectMap_.find(std::string(to));
        if (target == projectMap_.end()) {
            return std::unexpected(
                CoreError::unavailable(std::format("no such project / 项目不存在: {}", to)));
        }
        auto source = projectMap_.find(std::string(from));
        if (source == projectMap_.end()) {
            return std::unexpected(
                CoreError::unavailable(std::format("no such project: {}", from)));
        }
        Project& src = source->second;
        Project& dst = target->second;
        // The document must be known to the source's index; a file that merely lies in the folder
        // is not moved.
        auto entry = src.index.files.find(name);
        if (entry == src.index.files.end() || !is_safe_relative_name(name)) {
            return std::unexpected(CoreError::unavailable(std::format("no such file: {}", name)));
        }
        // Never over a document of the same name: the rename would replace it unasked.
        std::error_code ec;
        // symlink_status does not follow links, so even a link with a missing target counts as an
        // existing file.
        if (dst.index.files.contains(name) || fs::exists(fs::symlink_status(dst.dir / name, ec))) {
            return std::unexpected(
                CoreError::unavailable(std::format("file exists / 文件已存在: {}", name)));
        }
        // Copied because erasing the entry below invalidates the iterator. `before` keeps the
        // whole chunk list, so that a failed move restores it in its old order.
        const FileMeta meta = entry->second;
        const std::vector<Chunk> before = src.index.chunks;
        std::vector<Chunk> moved;
        for (const Chunk& chunk : before) {
            if (chunk.file == name) {
                moved.push_back(chunk);
            }
        }
        src.index.files.erase(entry);
        std::erase_if(src.index.chunks, [&](const Chunk& chunk) { return chunk.file == name; });
        // Saved before the rename. If the process ended in between, the document would be in
        // neither index, and rescan would read it as new from the folder that holds it.
        save_index(src);

        const fs::path destination = dst.dir / name;
        fs::create_directories(destination.parent_path(), ec);
        // A failure to create the folders is not checked on its own: the rename then fails as well
        // and sets `ec` again. A rename between file systems also fails and takes the restoring
        // path below.
        fs::rename(src.dir / name, destination, ec);
        if (ec) {
            // The document is still in its folder: give the source its entry back.
            src.index.files[name] = meta;
            src.index.chunks = before;
            save_index(src);
            auto error = CoreError::internal(std::format("move {}: {}", name, ec.message()));
            return std::unexpected(std::move(error));
        }
        prune_empty_dirs(src.dir, name);
        for (Chunk& chunk : moved) {
            chunk.project = std::string(to);
        }
        // The target has no entry of this name, but any chunks still listed under it would be
        // mixed with the moved ones.
        std::erase_if(dst.index.chunks, [&](const Chunk& chunk) { return chunk.file == name; });
        for (Chunk& chunk : moved) {
            dst.index.chunks.push_back(std::move(chunk));
        }
        // A rename keeps the file's size and mtime, so the old metadata still fits and rescan
        // finds the document unchanged.
        dst.index.files[name] = meta;
        save_index(dst);
    }
    rebuild_view();
    return {};
}

} // namespace pelnor
