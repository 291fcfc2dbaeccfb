#pragma once

#include <filesystem>
#include <system_error>

// The knowledge base's Recently-deleted folder ".trash" at its root, where the application
// keeps deleted projects' files for 30 days. Takes no lock; callable from any thread.
namespace pelnor::kb {

// Moves the folder `dir` of a deleted project into a new entry of ".trash" under `root`,
// named "<Unix seconds>-<6 upper-case hex digits>", as ".trash/<entry>/<folder name>", so
// its files keep their place inside the project. A folder that holds no file anywhere is
// removed instead; a folder that does not exist is nothing to do. On failure the folder is
// where it was, no entry is left behind, and the error is returned.
[[nodiscard]] std::error_code move_to_recently_deleted(const std::filesystem::path& root,
                                                       const std::filesystem::path& dir);

} // namespace pelnor::kb
