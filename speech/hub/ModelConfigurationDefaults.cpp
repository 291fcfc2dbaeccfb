/*
 * Supplies the default model configuration and the folder for model files, which is worked out
 * from the environment on each call and is not created here.
 */
#include "hub/ModelConfigurationDefaults.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace pelnor::speech::ModelConfigurationDefaults {

namespace {

std::filesystem::path home() {
    if (const char* value = std::getenv("HOME"); value && *value) {
        return value;
    }
    // An unset or empty HOME leads to the account's passwd entry, then to the temporary directory.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return std::filesystem::temp_directory_path();
}

std::filesystem::path dataHome() {
    // The XDG specification has relative paths ignored, so a value must start with '/' to count.
    if (const char* value = std::getenv("XDG_DATA_HOME"); value && *value == '/') {
        return value;
    }
    return home() / ".local/share";
}

} // namespace

ModelConfiguration defaultConfiguration(ComputeUnits computeUnits) {
    return ModelConfiguration{computeUnits, true};
}

std::filesystem::path defaultModelsDirectory(const std::optional<Repo>& repo) {
    auto folder = dataHome() / "Sonvera" / "Models";
    if (repo) {
        folder /= repo->folderName();
    }
    return folder;
}

} // namespace pelnor::speech::ModelConfigurationDefaults
