/*
 * Locates the model store and tells whether a model is in it.
 */
#include "platform/speechanalyzer/WhisperModelFile.h"

#include "runtime/UserFolders.h"

#include <system_error>

namespace corvela {

bool WhisperModelFile::present() const {
    std::error_code error;
    // On failure file_size returns the largest uintmax_t, which passes "> 0"; hence the check of
    // error after it.
    return std::filesystem::is_regular_file(path(), error) &&
           std::filesystem::file_size(path(), error) > 0 && !error;
}

std::filesystem::path WhisperModelFile::standardFolder() {
    return pelnor::UserFolders::dataHome() / "Pelnor/models/whisper";
}

} // namespace corvela
