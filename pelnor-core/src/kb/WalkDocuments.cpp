#include "kb/WalkDocuments.h"

#include "kb/DocumentNames.h"
#include "runtime/Utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pelnor::kb {

namespace {

uint64_t seconds(const struct stat& st) {
    return st.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(st.st_mtim.tv_sec);
}

// Walks the folder open as `handle` (and closes it). Everything is looked up relative to the
// open folder, and the entry's type from the listing spares the attributes of folders and of
// files that are no documents: a rescan of an unchanged tree costs little more than listing it.
void walk(int handle, const std::string& prefix, DocumentListing& files) {
    DIR* listing = ::fdopendir(handle);
    if (!listing) {
        ::close(handle);
        return;
    }
    const int at = ::dirfd(listing);
    const bool enterFolders =
        static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '/')) < kMaxFolderDepth;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        std::string name = lossy_utf8(raw);
        if (is_hidden_name(name)) {
            continue;
        }
        struct stat st{};
        bool known = false;
        bool folder = entry->d_type == DT_DIR;
        bool file = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            if (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            known = true;
            folder = S_ISDIR(st.st_mode);
            file = S_ISREG(st.st_mode);
        }
        if (folder) {
            if ((prefix.empty() && name == kTranscriptsFolder) || !enterFolders) {
                continue;
            }
            const int child =
                ::openat(at, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                walk(child, prefix + name + "/", files);
            }
            continue;
        }
        // Symbolic links and the rest are no documents.
        if (!file || !is_document_name(name)) {
            continue;
        }
        if (!known &&
            (::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))) {
            continue;
        }
        files.emplace_back(prefix + name,
                           DocumentStat{static_cast<uint64_t>(st.st_size), seconds(st)});
    }
    ::closedir(listing);
}

} // namespace

DocumentListing walk_documents(const std::filesystem::path& folder, const std::string& prefix) {
    DocumentListing files;
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) {
        walk(handle, prefix, files);
    }
    // Listed in the folders' own order, sorted once: cheaper than keeping a sorted map.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return files;
}

const DocumentStat* find_listed(const DocumentListing& files, std::string_view name) {
    auto it =
        std::lower_bound(files.begin(), files.end(), name,
                         [](const auto& entry, std::string_view n) { return entry.first < n; });
    return it != files.end() && it->first == name ? &it->second : nullptr;
}

uint64_t file_mtime(const std::filesystem::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return seconds(st);
}

} // namespace pelnor::kb
