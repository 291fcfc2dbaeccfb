/*
 * Works out the user's folders from the environment, with fallbacks. dataHome(), configHome() and
 * documents() first try an absolute XDG variable and end at a path under home(); documents() has a
 * step in between, the file that userDirectory() reads from configHome(). Nothing is cached.
 */
#include "runtime/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace pelnor::UserFolders {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absoluteVariable(const char* name) {
    if (const char* value = std::getenv(name); value && *value == '/') {
        return fs::path(value);
    }
    return std::nullopt;
}

// The folder that user-dirs.dirs names for `key`: a line KEY="$HOME/…" or KEY="/…".
std::optional<fs::path> userDirectory(std::string_view key) {
    std::ifstream file(configHome() / "user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        std::string_view rest = line;
        // The key must open the line and be followed directly by the equals sign and quote, so
        // comment lines are passed over.
        if (!rest.starts_with(key) || !rest.substr(key.size()).starts_with("=\"")) {
            continue;
        }
        rest.remove_prefix(key.size() + 2);
        const auto end = rest.find('"');
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(0, end);
        // "$HOME/Papers" becomes home() / "Papers". The slash goes too, since appending a path
        // that starts with one would replace the home folder.
        if (rest.starts_with("$HOME/")) {
            return home() / rest.substr(6);
        }
        if (rest.starts_with('/')) {
            return fs::path(rest);
        }
        // The first line with the key decides; any other form sends documents() to its fallback.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

fs::path home() {
    if (const char* value = std::getenv("HOME"); value && *value) {
        return value;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return fs::temp_directory_path();
}

fs::path dataHome() {
    return absoluteVariable("XDG_DATA_HOME").value_or(home() / ".local/share");
}

fs::path configHome() {
    return absoluteVariable("XDG_CONFIG_HOME").value_or(home() / ".config");
}

fs::path documents() {
    if (auto named = absoluteVariable("XDG_DOCUMENTS_DIR")) {
        return *named;
    }
    return userDirectory("XDG_DOCUMENTS_DIR").value_or(home() / "Documents");
}

} // namespace pelnor::UserFolders
