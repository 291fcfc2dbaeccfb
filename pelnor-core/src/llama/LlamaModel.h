#pragma once

#include "llama/LlamaHandles.h"
#include "runtime/CoreError.h"

#include <string>
#include <string_view>

namespace pelnor {

// Loads the GGUF model at `path`, initialising the shared backend first; with `useGpu` every
// layer goes to the GPU where the library has one. Fails with the backend's error, or with
// Internal "{what}: {reason}", the reason being the library's own first error line or "the
// model file could not be loaded". Any thread.
[[nodiscard]] CoreResult<LlamaModelPtr> load_llama_model(const std::string& path, bool useGpu,
                                                         std::string_view what);

// A new context on `model`; fails with Internal "{what}: {reason}", the reason being the
// library's own or "the context could not be created". Any thread.
[[nodiscard]] CoreResult<LlamaContextPtr>
new_llama_context(llama_model* model, const llama_context_params& params, std::string_view what);

} // namespace pelnor
