#include "runtime/FileMoves.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace pelnor {

namespace fs = std::filesystem;

bool rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: check, then rename.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec))) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<fs::path> set_aside_unreadable(const fs::path& path) {
    fs::path aside = path;
    aside += ".unreadable";
    for (int n = 2; !rename_no_replace(path, aside); ++n) {
        if (errno != EEXIST) {
            return std::nullopt;
        }
        aside = path;
        aside += ".unreadable-" + std::to_string(n);
    }
    return aside;
}

} // namespace pelnor
