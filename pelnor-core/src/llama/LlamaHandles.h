#pragma once

#include <llama.h>

#include <memory>

namespace pelnor {

// Owning handles of llama.cpp objects. A context must go before the model it was made from.
struct LlamaModelFree {
    void operator()(llama_model* model) const { llama_model_free(model); }
};
struct LlamaContextFree {
    void operator()(llama_context* context) const { llama_free(context); }
};
struct LlamaSamplerFree {
    void operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }
};

using LlamaModelPtr = std::unique_ptr<llama_model, LlamaModelFree>;
using LlamaContextPtr = std::unique_ptr<llama_context, LlamaContextFree>;
using LlamaSamplerPtr = std::unique_ptr<llama_sampler, LlamaSamplerFree>;

} // namespace pelnor
