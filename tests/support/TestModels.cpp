#include "TestModels.h"

namespace pelnor::test {

std::filesystem::path test_models_dir() {
    return PELNOR_TEST_MODELS_DIR;
}

std::filesystem::path test_model(std::string_view name) {
    return test_models_dir() / name;
}

} // namespace pelnor::test
