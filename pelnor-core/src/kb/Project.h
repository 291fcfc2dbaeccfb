#pragma once

#include "kb/Index.h"

#include <filesystem>

namespace pelnor {

// A project of the knowledge base: its document folder, its index folder and its index.
// The project's name is the last part of both folders.
struct Project {
    std::filesystem::path dir;
    std::filesystem::path index_dir;
    Index index;
};

} // namespace pelnor
