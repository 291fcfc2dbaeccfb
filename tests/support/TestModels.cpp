/*
 * Finds generated model files below a folder fixed at compile time, and either copies them to
 * where a test needs them or loads them as float samples.
 */
#include "TestModels.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace pelnor::test {

std::filesystem::path test_models_dir() {
    return PELNOR_TEST_MODELS_DIR;
}

std::filesystem::path test_model(std::string_view name) {
    return test_models_dir() / name;
}

void install_test_model(std::string_view name, const std::filesystem::path& destination) {
    std::filesystem::create_directories(destination.parent_path());
    std::filesystem::copy_file(test_model(name), destination,
                               std::filesystem::copy_options::overwrite_existing);
}

std::vector<float> test_samples(std::string_view name) {
    std::ifstream file(test_model(name), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
    // The division drops an incomplete last sample: 10 bytes give 2 floats, and the copy below
    // then takes 8 bytes.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

} // namespace pelnor::test
