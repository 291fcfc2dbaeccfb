/*
 * Saves notes under a name built from a local time, so that a reader finds either the earlier file
 * or the complete new one. The text goes to a temporary file in the target folder, is flushed to
 * disk and then renamed over the target. A failing write, flush or rename removes the temporary
 * file, and the errno of that step becomes the returned error.
 */
#include "notes/NotesFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <format>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace pelnor {

namespace {

CoreError write_failed(int error) {
    return CoreError::internal(
        std::format("write failed: {}", std::error_code(error, std::system_category()).message()));
}

bool write_all(int fd, std::string_view bytes) {
    // A single call may take only part of the bytes, so the loop drops what was accepted and
    // continues; an interrupting signal is no failure.
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string NotesFile::name_for(double lastLineTime) {
    // Tested before the cast, since converting a NaN or a far too large double to an integer is
    // undefined.
    if (!std::isfinite(lastLineTime) ||
        std::fabs(lastLineTime) > static_cast<double>(std::numeric_limits<long>::max())) {
        return "notes.md";
    }
    const auto seconds = static_cast<std::time_t>(std::trunc(lastLineTime));
    std::tm tm{};
    char name[64];
    if (localtime_r(&seconds, &tm) == nullptr ||
        std::strftime(name, sizeof name, "notes_%Y%m%d_%H%M%S.md", &tm) == 0) {
        return "notes.md";
    }
    return name;
}

CoreResult<std::string> NotesFile::write(std::string_view dir, std::string_view notes,
                                         double lastLineTime) {
    const auto path = std::filesystem::path(dir) / name_for(lastLineTime);
    // Placed in the target's own folder because a rename replaces a file in one step only within
    // one file system.
    auto aside =
        (std::filesystem::path(dir) / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(aside.data());
    if (fd < 0) {
        return std::unexpected(write_failed(errno));
    }
    std::string content(notes);
    content += '\n';
    const bool written = write_all(fd, content) && ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!written || std::rename(aside.c_str(), path.c_str()) != 0) {
        const int failure = written ? errno : error;
        std::error_code ignored;
        std::filesystem::remove(aside, ignored);
        return std::unexpected(write_failed(failure));
    }
    return path.string();
}

} // namespace pelnor
