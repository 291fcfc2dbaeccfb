#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelnor::kb {

// What the folder walk knows of one document file.
struct DocumentStat {
    uint64_t size = 0;  // bytes
    uint64_t mtime = 0; // whole seconds since the Unix epoch; 0 when it cannot be read

    bool operator==(const DocumentStat&) const = default;
};

// (document name (relative, "/" between parts), what the walk found), sorted by name as
// std::string orders them, each name once.
using DocumentListing = std::vector<std::pair<std::string, DocumentStat>>;

// Folders below a project folder that the walk enters at most.
inline constexpr unsigned kMaxFolderDepth = 12;

// Every document file under `folder`, named `prefix` + its path below `folder`. Skips
// hidden names, the "transcripts" folder directly in the project folder (empty prefix),
// folders deeper than 12 levels, symbolic links and anything it cannot read. Never fails.
// Takes no lock; callable from any thread.
[[nodiscard]] DocumentListing walk_documents(const std::filesystem::path& folder,
                                             const std::string& prefix);

// What the walk found of document `name`, or nothing when it is not listed.
[[nodiscard]] const DocumentStat* find_listed(const DocumentListing& files, std::string_view name);

// A file's modification time in whole seconds since the epoch, 0 when it cannot be read.
[[nodiscard]] uint64_t file_mtime(const std::filesystem::path& path);

} // namespace pelnor::kb
