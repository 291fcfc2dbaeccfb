#include "kb/RecentlyDeleted.h"

#include <chrono>
#include <format>
#include <random>

namespace pelnor::kb {

namespace fs = std::filesystem;

namespace {

bool holds_a_file(const fs::path& dir) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_directory(ec)) {
            return true;
        }
    }
    // A folder that cannot be read all through may hold files: keep it.
    return static_cast<bool>(ec);
}

std::string entry_name() {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    std::random_device random;
    return std::format("{}-{:06X}", seconds, random() & 0xFFFFFFu);
}

} // namespace

std::error_code move_to_recently_deleted(const fs::path& root, const fs::path& dir) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(dir, ec))) {
        return {};
    }
    if (!holds_a_file(dir)) {
        fs::remove_all(dir, ec);
        return ec;
    }
    const fs::path trash = root / ".trash";
    fs::create_directories(trash, ec);
    if (ec) {
        return ec;
    }
    // A new entry folder of its own, never one another deletion already holds.
    fs::path entry;
    do {
        entry = trash / entry_name();
    } while (!fs::create_directory(entry, ec) && !ec);
    if (ec) {
        return ec;
    }
    fs::rename(dir, entry / dir.filename(), ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(entry, ignored);
    }
    return ec;
}

} // namespace pelnor::kb
