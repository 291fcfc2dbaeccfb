/*
 * Starts the llama library on first request and hands every later caller the same object. Startup
 * also routes the library's log lines to on_library_log, which keeps error text per thread. So
 * clear_error, the library call and then take_error or failure belong on one thread, in that
 * order.
 */
#include "llama/LlamaBackend.h"

#include "runtime/EngineLibrary.h"

#include <llama.h>
#include <mtmd-helper.h>

#include <atomic>
#include <exception>
#include <format>
#include <mutex>
#include <string>
#include <utility>

namespace pelnor {

namespace {

// The first error line of the library on this thread since it was last cleared (the cause;
// the lines after it mostly say that the steps above it failed too), and whether the
// library's next continuation line still belongs to it.
thread_local std::string firstError;
thread_local bool continuingError = false;

void on_library_log(ggml_log_level level, const char* text, void*) {
    std::string_view line = text == nullptr ? "" : text;
    // Error "a", continuation "b", error "c" leaves "ab": the second error ends the continuation,
    // so lines continuing "c" are not added either.
    if (level == GGML_LOG_LEVEL_ERROR && firstError.empty()) {
        firstError.assign(line);
        continuingError = true;
    } else if (level == GGML_LOG_LEVEL_CONT && continuingError) {
        firstError.append(line);
    } else {
        continuingError = false;
    }
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace

void LlamaBackend::clear_error() {
    firstError.clear();
    continuingError = false;
}

std::string LlamaBackend::take_error(std::string_view fallback) {
    // The exchange empties the stored text, so an error is handed out once and the next one can be
    // recorded.
    std::string text = trimmed(std::exchange(firstError, {}));
    continuingError = false;
    return text.empty() ? std::string(fallback) : text;
}

CoreError LlamaBackend::failure(std::string_view what, std::string_view fallback) {
    return CoreError::internal(std::format("{}: {}", what, take_error(fallback)));
}

CoreResult<LlamaBackend*> shared_llama_backend() {
    static std::atomic<LlamaBackend*> backend{nullptr};
    static std::mutex initialising;
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // startup, without taking the lock.
    if (auto* ready = backend.load(std::memory_order_acquire)) {
        return ready;
    }
    std::lock_guard lock(initialising);
    // Another thread may have finished the startup while this one waited for the lock.
    if (auto* ready = backend.load(std::memory_order_acquire)) {
        return ready;
    }
    if (auto error = EngineLibrary::open(PELNOR_LLAMA_LIBRARY)) {
        return std::unexpected(
            CoreError::internal(std::format("llama backend: cannot be loaded: {}", *error)));
    }
    try {
        // Set before llama_backend_init, so that messages logged during it are captured too.
        llama_log_set(on_library_log, nullptr);
        mtmd_helper_log_set(on_library_log, nullptr);
        llama_backend_init();
    } catch (const std::exception& e) {
        return std::unexpected(CoreError::internal(std::format("llama backend: {}", e.what())));
    }
    static LlamaBackend instance;
    // Reached only on success; after a failure the pointer stays null and the next call tries
    // again.
    backend.store(&instance, std::memory_order_release);
    return &instance;
}

} // namespace pelnor
