#pragma once

#include <gtest/gtest.h>

#include "TestFiles.h"
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelnor::test {

// A fresh, empty HOME for one test, so that notes files land where the test looks (in its
// Documents folder); the
// local time zone pinned to `tz`.
class ScratchHome {
public:
    explicit ScratchHome(const char* tz = "Europe/Berlin") {
        setenv("TZ", tz, 1);
        tzset();
        std::string pattern =
            (std::filesystem::path(::testing::TempDir()) / "home.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch HOME";
        }
        path_ = pattern;
        setenv("HOME", path_.c_str(), 1);
        // The documents folder follows HOME alone.
        unsetenv("XDG_DOCUMENTS_DIR");
        unsetenv("XDG_CONFIG_HOME");
    }
    ~ScratchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path notes_dir() const { return path_ / "Documents" / "Pelnor"; }

    // The names of the files in the notes folder.
    std::vector<std::string> notes_files() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(notes_dir(), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    std::filesystem::path path_;
};

} // namespace pelnor::test
