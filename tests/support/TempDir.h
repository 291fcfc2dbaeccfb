#pragma once

#include "TestFiles.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace pelnor::test {

// A fresh folder under the system's temporary folder for one test, removed with everything
// in it afterwards, also when a test took its own rights away.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelnor-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes `content` at `name`, making the folders on the way.
    std::filesystem::path write(std::string_view name, std::string_view content) const {
        auto file = path_ / name;
        writeFile(file, content);
        return file;
    }

private:
    std::filesystem::path path_;
};

} // namespace pelnor::test
