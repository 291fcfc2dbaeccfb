#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelnor {

// Makes `path` and the folders above it that are missing. Nothing when the folder is there
// afterwards, else the system's reason ("No space left on device", "Permission denied"), which
// the caller shows beside the folder's name. Any thread.
[[nodiscard]] std::optional<std::string> make_folders(const std::filesystem::path& path);

} // namespace pelnor
