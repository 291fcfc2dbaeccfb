/*
 * Builds the inputs of the knowledge base tests: files with a chosen modification time, and text
 * of an exact length counted in characters rather than bytes.
 */
#include "KbTestSupport.h"

#include "runtime/Utf8.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace pelnor::kbtest {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes, int64_t mtime) {
    writeFile(path, bytes);
    // A negative time, the default, leaves the file with the time the write gave it.
    if (mtime >= 0) {
        set_mtime(path, mtime);
    }
}

void set_mtime(const fs::path& path, int64_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string paragraph(std::size_t chars, char32_t c) {
    std::string out;
    for (std::size_t i = 0; i < chars; ++i) {
        append_utf8(out, c);
    }
    return out;
}

} // namespace pelnor::kbtest
