#include "TestModels.h"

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

} // namespace pelnor::test
