#include "settings/AppLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The application log of this program goes to a private folder, so that tests can read the
// lines the store logs.
class LogFolder : public testing::Environment {
public:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelnor-models-log-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        corvela::flushLogFile();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::string folder_;
};

const auto* const kLogFolder = testing::AddGlobalTestEnvironment(new LogFolder);

} // namespace
