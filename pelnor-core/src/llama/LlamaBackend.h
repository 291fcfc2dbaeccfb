#pragma once

#include "runtime/CoreError.h"

#include <string>
#include <string_view>

namespace pelnor {

// The one llama.cpp backend of the process, shared by the local recognizer, the local
// embedder and the on-device chat model. Obtaining it also routes the library's log lines
// (llama.cpp's and mtmd's) here: they no longer reach standard error, and the first error line a
// thread caused is kept, so that a failed library call can name the library's own reason.
class LlamaBackend {
public:
    LlamaBackend(const LlamaBackend&) = delete;
    LlamaBackend& operator=(const LlamaBackend&) = delete;

    // Forgets the calling thread's last library error; call it before a library call
    // whose failure should be explained.
    static void clear_error();

    // The calling thread's first library error line since clear_error(), or `fallback` when
    // the library said nothing. Forgets it.
    static std::string take_error(std::string_view fallback);

    // Internal "{what}: {reason}", the reason as take_error(fallback) gives it.
    static CoreError failure(std::string_view what, std::string_view fallback);

private:
    friend CoreResult<LlamaBackend*> shared_llama_backend();
    LlamaBackend() = default;
};

// The process-wide backend. The first successful call initialises llama.cpp (under one
// global lock, so two threads never initialise twice) and keeps it for the life of the
// process; later calls return it at once. A failed initialisation returns Internal
// "llama backend: {}" and stores nothing, so a later call tries again. Any thread.
[[nodiscard]] CoreResult<LlamaBackend*> shared_llama_backend();

} // namespace pelnor
