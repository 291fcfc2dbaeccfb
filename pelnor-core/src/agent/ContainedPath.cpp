/*
 * Resolves both paths on disk and compares them element by element, so a link or ".." is judged by
 * where it leads.
 */
#include "agent/ContainedPath.h"

#include <algorithm>

namespace pelnor::agent {

std::optional<std::filesystem::path> contained_path(const std::filesystem::path& folder,
                                                    const std::filesystem::path& path) {
    std::error_code ec;
    const auto base = std::filesystem::canonical(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    auto real = std::filesystem::canonical(path, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto [baseEnd, realEnd] =
        std::mismatch(base.begin(), base.end(), real.begin(), real.end());
    // The folder itself is refused too, as nothing of the real path is left then. Whole elements
    // are compared, so /a/bc does not count as inside /a/b.
    if (baseEnd != base.end() || realEnd == real.end()) {
        return std::nullopt;
    }
    return real;
}

} // namespace pelnor::agent
