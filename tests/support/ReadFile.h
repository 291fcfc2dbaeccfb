#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pelnor::test {

// The whole file as bytes; a file that cannot be read gives the empty text, as the
// application's own reading does (a test that must tell the two apart checks that it exists).
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

} // namespace pelnor::test
