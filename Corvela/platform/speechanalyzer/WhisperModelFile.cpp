#include "platform/speechanalyzer/WhisperModelFile.h"

#include <cstdlib>
#include <system_error>

namespace corvela {

bool WhisperModelFile::present() const {
    std::error_code error;
    return std::filesystem::is_regular_file(path(), error) &&
           std::filesystem::file_size(path(), error) > 0 && !error;
}

std::filesystem::path WhisperModelFile::standardFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::filesystem::path base =
        data && *data ? std::filesystem::path(data)
                      : std::filesystem::path(home ? home : "/") / ".local/share";
    return base / "Pelnor/models/whisper";
}

} // namespace corvela
