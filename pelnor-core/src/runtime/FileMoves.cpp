#include "runtime/FileMoves.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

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
    // A file system without the flag (NFS, many FUSE mounts): a second name, which it refuses
    // in the same step when `to` is taken, then the old name goes.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        if (::unlink(from.c_str()) == 0) {
            return true;
        }
        const int error = errno;
        ::unlink(to.c_str());
        errno = error;
        return false;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
        return false;
    }
    // A folder, or a FUSE mount without hard links either: check, then rename, which would
    // replace a file put at `to` in between.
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
