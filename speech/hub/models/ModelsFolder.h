#pragma once

#include "hub/models/Repo.h"

#include <filesystem>
#include <optional>

namespace pelnor::speech::ModelsFolder {

// The models folder "$XDG_DATA_HOME/Sonvera/Models" ("~/.local/share" when the variable is
// unset or not absolute), and for a row that folder with the row's folder name. Creates
// nothing.
std::filesystem::path defaultModelsDirectory(const std::optional<Repo>& repo = std::nullopt);

} // namespace pelnor::speech::ModelsFolder
