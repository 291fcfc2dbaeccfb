#pragma once

#include "hub/models/ModelConfiguration.h"
#include "hub/models/Repo.h"

#include <filesystem>
#include <optional>

namespace pelnor::speech::ModelConfigurationDefaults {

// A configuration with the given compute units and low-precision accumulation allowed.
ModelConfiguration defaultConfiguration(ComputeUnits computeUnits);

// The models folder "$XDG_DATA_HOME/Sonvera/Models" ("~/.local/share" when the variable is
// unset or not absolute), and for a row that folder with the row's folder name. Creates
// nothing.
std::filesystem::path defaultModelsDirectory(const std::optional<Repo>& repo = std::nullopt);

} // namespace pelnor::speech::ModelConfigurationDefaults
