#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace pelnor::test {

// The folder where the build writes the tiny generated models (tools/models).
std::filesystem::path test_models_dir();

// test_models_dir() / name.
std::filesystem::path test_model(std::string_view name);

// Puts a copy of the generated model `name` at `destination` (a model store's place, say),
// making its folders and replacing what is there; throws std::filesystem::filesystem_error
// when it cannot.
void install_test_model(std::string_view name, const std::filesystem::path& destination);

// The 32-bit float samples of the generated file `name` (the spoken sentence
// "classic_speech_16k.f32", say); empty when it cannot be read.
std::vector<float> test_samples(std::string_view name);

} // namespace pelnor::test
