/*
 * Wraps the library's model and context creation so that a null result becomes an error carrying
 * the library's own reason, and a good one an owning handle.
 */
#include "llama/LlamaModel.h"

#include "llama/LlamaBackend.h"

namespace pelnor {

CoreResult<LlamaModelPtr> load_llama_model(const std::string& path, bool useGpu,
                                           std::string_view what) {
    auto backend = shared_llama_backend();
    if (!backend) {
        return std::unexpected(backend.error());
    }
    auto params = llama_model_default_params();
    params.n_gpu_layers = useGpu ? 999 : 0;
    // Cleared right before the load, on the same thread, so that failure() cannot report a line
    // left by an earlier call.
    LlamaBackend::clear_error();
    LlamaModelPtr model(llama_model_load_from_file(path.c_str(), params));
    if (!model) {
        return std::unexpected(LlamaBackend::failure(what, "the model file could not be loaded"));
    }
    return model;
}

// The context does not own `model`, so the caller must keep the model alive for longer.
CoreResult<LlamaContextPtr>
new_llama_context(llama_model* model, const llama_context_params& params, std::string_view what) {
    LlamaBackend::clear_error();
    LlamaContextPtr context(llama_init_from_model(model, params));
    if (!context) {
        return std::unexpected(LlamaBackend::failure(what, "the context could not be created"));
    }
    return context;
}

} // namespace pelnor
