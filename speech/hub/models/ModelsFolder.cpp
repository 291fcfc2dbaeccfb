/*
 * Appends the fixed models path to the user's data folder, then the folder name of a given row.
 */
#include "hub/models/ModelsFolder.h"

#include "runtime/UserFolders.h"

namespace pelnor::speech::ModelsFolder {

std::filesystem::path defaultModelsDirectory(const std::optional<Repo>& repo) {
    auto folder = UserFolders::dataHome() / "Sonvera" / "Models";
    if (repo) {
        folder /= repo->folderName();
    }
    return folder;
}

} // namespace pelnor::speech::ModelsFolder
