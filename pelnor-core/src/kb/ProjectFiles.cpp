/*
 * Loads a project's documents into an Index and writes files so that a reader finds either the old
 * content or the new. load_project() starts from the stored index, compares it with the folder's
 * listing and reads only documents that are new or changed. The write functions all end in
 * write_file_from(), which fills a temporary file and renames it over the target. create_folders()
 * drops its errors; they show when a file is then written there.
 */
#include "kb/ProjectFiles.h"

#include "kb/Chunking.h"
#include "kb/DocumentNames.h"
#include "kb/IndexChanges.h"
#include "kb/IndexJson.h"
#include "kb/WalkDocuments.h"
#include "runtime/FileMoves.h"
#include "runtime/Log.h"
#include "runtime/Utf8.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace pelnor::kb {

namespace fs = std::filesystem;

std::optional<Index> read_index_file(const fs::path& indexDir, std::string_view project) {
    auto parsed = read_index_json(indexDir / kIndexFile);
    if (!parsed) {
        return std::nullopt;
    }
    Index index = std::move(*parsed);
    // File names in the index are later joined to the project's folder, so entries that could lead
    // out of it are dropped.
    std::erase_if(index.files,
                  [](const auto& entry) { return !is_safe_relative_name(entry.first); });
    std::erase_if(index.chunks,
                  [](const Chunk& chunk) { return !is_safe_relative_name(chunk.file); });
    for (Chunk& chunk : index.chunks) {
        // The name comes from the caller and not from the stored file, so the chunks follow a
        // renamed project.
        chunk.project = project;
    }
    return index;
}

Index load_project(std::string_view name, const fs::path& dir, const fs::path& indexDir) {
    Index index;
    // A missing, unreadable or differently versioned index leaves an empty one, and every listed
    // document is then read and chunked again.
    if (auto stored = read_index_file(indexDir, name);
        stored && stored->version == Index::kVersion) {
        index = std::move(*stored);
    }
    const DocumentListing listing = walk_documents(dir, "");

    std::vector<std::string> gone;
    std::vector<ReadDocument> read;
    for (const auto& [file, meta] : index.files) {
        if (!find_listed(listing, file)) {
            gone.push_back(file);
        }
    }
    for (const auto& [file, stat] : listing) {
        auto known = index.files.find(file);
        if (known != index.files.end()) {
            FileMeta& meta = known->second;
            // An mtime of 0 means the time is not known: the size alone decides, and the time is
            // filled in. A stored size of 1200 with mtime 0 matches a listed 1200, and from then
            // on the time must match too.
            if (meta.size == stat.size && (meta.mtime == 0 || meta.mtime == stat.mtime)) {
                meta.mtime = stat.mtime;
                continue;
            }
            // Changed while nobody watched: read again now, or the stale entry would look
            // current to every later rescan.
            gone.push_back(file);
        }
        auto text = read_listed_text(dir, file);
        // A changed document that cannot be read is already in `gone`, so it leaves the index. The
        // next load finds it unknown and tries again.
        if (!text) {
            continue;
        }
        ReadDocument doc{file, {}, chunk_document(name, file, *text)};
        // Size and time come from the listing made before the read, so a later write to the
        // document shows as a difference at the next load.
        doc.meta = {stat.size, static_cast<uint32_t>(doc.chunks.size()), stat.mtime};
        read.push_back(std::move(doc));
    }
    apply_document_changes(index, gone, std::move(read));
    return index;
}

// Lists the project folders under `root`, first moving documents that lie loose there into the
// default project. Entries are collected before anything is moved, so the moves do not disturb the
// directory iteration.
std::vector<std::pair<std::string, fs::path>> project_folders(const fs::path& root) {
    std::vector<std::pair<std::string, fs::path>> folders;
    std::error_code ec;
    std::vector<fs::path> loose;
    std::vector<fs::path> dirs;
    fs::directory_iterator it(root, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) {
                break;
            }
            std::error_code statError;
            // Follows symbolic links, so a link to a folder counts as a project.
            auto status = fs::status(it->path(), statError);
            if (statError) {
                continue;
            }
            std::string name = lossy_utf8(it->path().filename().native());
            if (fs::is_regular_file(status) && !is_hidden_name(name) && is_document_name(name)) {
                loose.push_back(it->path());
            } else if (fs::is_directory(status)) {
                dirs.push_back(it->path());
            }
        }
    }
    if (!loose.empty()) {
        const fs::path target = root / kDefaultProject;
        create_folders(target);
        bool madeDefault = false;
        for (const fs::path& file : loose) {
            // The result is not looked at: a file that was not moved stays in the root and is met
            // again at the next call.
            rename_no_replace(file, target / file.filename());
        }
        for (const fs::path& dir : dirs) {
            madeDefault = madeDefault || same_path(dir, target);
        }
        // The default folder is added only if the listing did not have it already; otherwise the
        // project would appear twice.
        if (!madeDefault && fs::is_directory(target, ec)) {
            dirs.push_back(target);
        }
    }
    fs::remove(root / kIndexFile, ec);
    for (const fs::path& dir : dirs) {
        std::string name = lossy_utf8(dir.filename().native());
        if (!is_hidden_name(name)) {
            folders.emplace_back(std::move(name), dir);
        }
    }
    return folders;
}

std::error_code write_file(const fs::path& path, std::string_view text) {
    return write_file_from(path, [text](const TextSink& sink) { sink(text); });
}

// Takes the two numbers off from the end, so dots and digits in the target's own name survive:
// ".v1.2.12.0.tmp" loses "0", then "12", and gives "v1.2".
std::optional<std::string> temporary_file_target(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(suffix)) {
        return std::nullopt;
    }
    // For the bare name ".tmp" the length wraps round to npos and "tmp" is left, which the loop
    // refuses for want of a dot.
    name = name.substr(1, name.size() - 1 - suffix.size());
    // The process id and the counter.
    for (int i = 0; i < 2; ++i) {
        const std::size_t dot = name.rfind('.');
        if (dot == name.npos || dot + 1 == name.size() ||
            name.find_first_not_of("0123456789", dot + 1) != name.npos) {
            return std::nullopt;
        }
        name = name.substr(0, dot);
    }
    if (name.empty()) {
        return std::nullopt;
    }
    return std::string(name);
}

// Leaves an equal file alone, modification time included. The size is compared first, which spares
// reading a file that must differ; one that cannot be read is written.
std::error_code write_file_if_changed(const fs::path& path, std::string_view text) {
    std::error_code ec;
    if (fs::file_size(path, ec) == text.size() && !ec) {
        if (const auto bytes = read_file_bytes(path); bytes && *bytes == text) {
            return {};
        }
    }
    return write_file(path, text);
}

std::error_code write_file_from(const fs::path& path,
                                const std::function<void(const TextSink&)>& produce) {
    static std::atomic<unsigned> counter{0};
    // The name temporary_file_target() reads back.
    fs::path temp =
        path.parent_path() / ("." + path.filename().string() + "." + std::to_string(::getpid()) +
                              "." + std::to_string(counter++) + ".tmp");
    // Takes the error as a value, read before unlink() can change errno.
    auto failure = [&](int error) {
        ::unlink(temp.c_str());
        return std::error_code(error, std::generic_category());
    };
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return std::error_code(errno, std::generic_category());
    }
    int writeError = 0;
    produce([&](std::string_view text) {
        std::size_t done = 0;
        // A short write goes on at `done`. After an error the later pieces are ignored, though
        // `produce` still runs to its end.
        while (writeError == 0 && done < text.size()) {
            ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A write of 0 bytes sets no errno and would otherwise repeat for ever, so it
                // counts as EIO.
                writeError = n < 0 ? errno : EIO;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    });
    if (writeError != 0) {
        ::close(fd);
        return failure(writeError);
    }
    // Before the rename, or a crash could leave the target's name on content that never reached
    // the disk.
    if (::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        return failure(error);
    }
    if (::close(fd) != 0) {
        return failure(errno);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return failure(errno);
    }
    return {};
}

std::optional<std::string> read_file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // An empty file gives an empty string, not nullopt.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
    std::error_code ec;
    // Tested first, as a stream may open a directory and fail only when reading it.
    if (fs::is_directory(path, ec)) {
        return std::unexpected(std::strerror(EISDIR));
    }
    // Cleared, so that a value found after the open is not left over from an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(std::strerror(errno != 0 ? errno : ENOENT));
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::unexpected(std::strerror(EIO));
    }
    if (!is_valid_utf8(bytes)) {
        return std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    return bytes;
}

std::optional<std::string> read_listed_text(const fs::path& dir, const std::string& file) {
    auto bytes = read_file_bytes(dir / file);
    // Valid text and a failed read both return here unchanged; only invalid UTF-8 is repaired,
    // where read_text_file() refuses it.
    if (!bytes || is_valid_utf8(*bytes)) {
        return bytes;
    }
    log_warn("[kb] {}: not valid UTF-8, read with replacement characters", file);
    return lossy_utf8(*bytes);
}

void create_folders(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
}

} // namespace pelnor::kb
