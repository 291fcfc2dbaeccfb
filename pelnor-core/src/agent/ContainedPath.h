#pragma once

#include <filesystem>
#include <optional>

namespace pelnor::agent {

// The real path of `path` (symbolic links resolved) when it exists and lies inside `folder`,
// otherwise none. Keeps names that come from a model's reply from reaching files outside a
// project through "..", an absolute name or a link. Callable from any thread.
[[nodiscard]] std::optional<std::filesystem::path>
contained_path(const std::filesystem::path& folder, const std::filesystem::path& path);

} // namespace pelnor::agent
