#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace pelnor::kb {

// What the folder walk knows of one document file.
struct DocumentStat {
    uint64_t size = 0;  // bytes
    uint64_t mtime = 0; // whole seconds since the Unix epoch; 0 when it cannot be read

    bool operator==(const DocumentStat&) const = default;
};

// Document name (relative, "/" between parts) -> what the walk found.
using DocumentListing = std::map<std::string, DocumentStat>;

// Folders below a project folder that the walk enters at most.
inline constexpr unsigned kMaxFolderDepth = 12;

// Adds every document file under `folder` to `files`, named `prefix` + its path below
// `folder`. Skips hidden names, the "transcripts" folder directly in the project folder
// (empty prefix), folders deeper than 12 levels, symbolic links and anything it cannot
// read. Never fails. Takes no lock; callable from any thread.
void walk_documents(const std::filesystem::path& folder, const std::string& prefix,
                    DocumentListing& files);

// A file's modification time in whole seconds since the epoch, 0 when it cannot be read.
[[nodiscard]] uint64_t file_mtime(const std::filesystem::path& path);

} // namespace pelnor::kb
