#pragma once

#include <filesystem>
#include <string_view>

namespace pelnor::test {

// The folder where the build writes the tiny generated models (tools/models).
std::filesystem::path test_models_dir();

// test_models_dir() / name.
std::filesystem::path test_model(std::string_view name);

} // namespace pelnor::test
