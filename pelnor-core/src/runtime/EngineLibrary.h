#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelnor {

// The shared library of an engine (ONNX Runtime, llama.cpp, whisper.cpp, FFmpeg, PocketSphinx)
// that the program opens on first use rather than at start: the program links stand-ins for
// the library's C functions (tools/lazy), each of which opens the library and binds itself on
// its first call. A test links the library itself, which open() then finds loaded.
//
// Code that starts an engine calls open() first, so that a missing or broken library becomes
// the engine's own error there; a stand-in that is called without it ends the process with
// the loader's message. Safe from any thread.
class EngineLibrary {
public:
    // Opens each library named in `sonames` (separated by ':', searched as the loader
    // searches), each once per process. Nothing when all are loaded; the loader's message for
    // the first that cannot be.
    [[nodiscard]] static std::optional<std::string> open(std::string_view sonames);
};

} // namespace pelnor

// The stand-ins' binder: fills `slot` with the function whose name and library follow it
// (see tools/lazy/lazy_stubs.py).
extern "C" void pelnor_lazy_resolve(void** slot);
