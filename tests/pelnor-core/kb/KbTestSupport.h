#pragma once

#include "TempDir.h"
#include "TestFiles.h"
#include "runtime/LogSink.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelnor::kbtest {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Writes `bytes` to `path`, making its folders; sets the modification time when given.
void write(const std::filesystem::path& path, std::string_view bytes, int64_t mtime = -1);
void set_mtime(const std::filesystem::path& path, int64_t seconds);

// A paragraph of `chars` scalar values.
std::string paragraph(std::size_t chars, char32_t c = U'a');

} // namespace pelnor::kbtest
