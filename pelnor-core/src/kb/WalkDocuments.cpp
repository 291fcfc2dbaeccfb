#include "kb/WalkDocuments.h"

#include "kb/DocumentNames.h"
#include "runtime/Utf8.h"

#include <sys/stat.h>

#include <algorithm>

namespace pelnor::kb {

namespace {

uint64_t seconds(const struct stat& st) {
    return st.st_mtim.tv_sec < 0 ? 0 : static_cast<uint64_t>(st.st_mtim.tv_sec);
}

} // namespace

void walk_documents(const std::filesystem::path& folder, const std::string& prefix,
                    DocumentListing& files) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        return;
    }
    const bool enterFolders =
        static_cast<std::size_t>(std::count(prefix.begin(), prefix.end(), '/')) < kMaxFolderDepth;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return;
        }
        const std::filesystem::path& path = it->path();
        std::string name = lossy_utf8(path.filename().native());
        if (is_hidden_name(name)) {
            continue;
        }
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            if (is_document_name(name)) {
                files[prefix + name] = {static_cast<uint64_t>(st.st_size), seconds(st)};
            }
        } else if (S_ISDIR(st.st_mode)) {
            if ((prefix.empty() && name == kTranscriptsFolder) || !enterFolders) {
                continue;
            }
            walk_documents(path, prefix + name + "/", files);
        }
    }
}

uint64_t file_mtime(const std::filesystem::path& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return seconds(st);
}

} // namespace pelnor::kb
