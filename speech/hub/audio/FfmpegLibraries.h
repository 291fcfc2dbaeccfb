#pragma once

#include <optional>
#include <string>

// FFmpeg's libraries, which the program opens on first use (runtime/EngineLibrary.h). Every
// wrapper of FFmpeg calls open() before its first FFmpeg call, and none calls FFmpeg when it
// fails. Any thread.
namespace pelnor::speech::FfmpegLibraries {

// Opens the libraries once and silences FFmpeg's notes (its errors still show). Nothing when
// they are loaded; the loader's message when they cannot be.
[[nodiscard]] std::optional<std::string> open();

} // namespace pelnor::speech::FfmpegLibraries
