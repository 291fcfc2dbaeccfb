#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace pelnor::speech {

// A model file that cannot be loaded as it lies in the cache: missing, or not a usable model
// file. what() is its description; path() the file it is about.
class ModelFileError : public std::runtime_error {
public:
    enum class Code { noSuchFile, corruptFile };

    ModelFileError(Code code, std::filesystem::path path, std::string description)
        : std::runtime_error(std::move(description)), code_(code), path_(std::move(path)) {}

    Code code() const { return code_; }
    const std::filesystem::path& path() const { return path_; }

private:
    Code code_;
    std::filesystem::path path_;
};

} // namespace pelnor::speech
