#pragma once

#include <optional>
#include <string>

// libcurl, which the program opens on first use (runtime/EngineLibrary.h). Every caller of
// libcurl calls open() before its first libcurl call, and none calls libcurl when it fails, so
// that a missing library fails the request, not the program. Any thread.
namespace pelnor::llm::CurlLibrary {

// Opens the library and initialises it, once. Nothing when it is usable; the loader's message
// when it cannot be loaded.
[[nodiscard]] std::optional<std::string> open();

} // namespace pelnor::llm::CurlLibrary
