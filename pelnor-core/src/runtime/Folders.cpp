#include "runtime/Folders.h"

#include <system_error>

namespace pelnor {

std::optional<std::string> make_folders(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error)) {
        // A file of that name stands in the way.
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (error) {
        return error.message();
    }
    return std::nullopt;
}

} // namespace pelnor
