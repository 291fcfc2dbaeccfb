/*
 * Loads a GGUF model and turns texts into unit vectors through one llama.cpp context. A request is
 * moved to the blocking pool, prefixed for the model's family, then tokenized, cut, batched and
 * decoded under the mutex, and the pooled output is normalised text by text. load() runs the same
 * path once before the object is shared, to learn the vector width. The context is reused by
 * successive batches, so its memory is cleared before a decode.
 */
#include "embed/LocalEmbedder.h"

#include "embed/EmbedBatching.h"
#include "llama/LlamaBackend.h"
#include "llama/LlamaBatch.h"
#include "llama/LlamaModel.h"
#include "llama/LlamaText.h"
#include "runtime/Log.h"
#include "runtime/Runtime.h"

#include <llama.h>

#include <algorithm>
#include <format>

namespace pelnor {

struct LocalEmbedder::Model {
    // The context goes before the model it uses.
    LlamaModelPtr model;
    // Members are destroyed in reverse order of declaration, so standing last is what gets the
    // context freed first.
    LlamaContextPtr context;
};

namespace {

// The width of a pooled vector: the classifier outputs for rank pooling, else the model's
// output embedding width.
std::size_t pooled_width(llama_context* context, const llama_model* model) {
    if (llama_pooling_type(context) == LLAMA_POOLING_TYPE_RANK) {
        return llama_model_n_cls_out(model);
    }
    return static_cast<std::size_t>(std::max(llama_model_n_embd_out(model), 0));
}

} // namespace

// Public because make_shared must reach it, yet the private Loading tag keeps code outside the
// class from naming the argument it needs.
LocalEmbedder::LocalEmbedder(Loading, std::string id, std::unique_ptr<Model> model,
                             std::uint32_t nCtx, ModelFamily family)
    : id_(std::move(id)), model_(std::move(model)), nCtx_(nCtx), family_(family) {}

LocalEmbedder::~LocalEmbedder() = default;

CoreResult<std::shared_ptr<LocalEmbedder>> LocalEmbedder::load(const std::string& path,
                                                               const std::string& id, bool useGpu,
                                                               std::uint32_t nThreads) {
    auto loaded = load_llama_model(path, useGpu, "embedding model load");
    if (!loaded) {
        return std::unexpected(loaded.error());
    }
    auto model = std::make_unique<Model>();
    model->model = std::move(*loaded);

    // A model trained on 8192 tokens gets 1024, and one that reports 32 gets 64.
    const auto nCtx = static_cast<std::uint32_t>(std::clamp<std::int32_t>(
        llama_model_n_ctx_train(model->model.get()), kShortestContext, kLongestContext));
    const auto threads = static_cast<std::int32_t>(std::max<std::uint32_t>(nThreads, 1));
    auto contextParams = llama_context_default_params();
    contextParams.n_ctx = nCtx;
    // Both batch limits equal the context, so a full plan fits in one physical batch and a
    // sequence is not split while it is being pooled.
    contextParams.n_batch = nCtx;
    contextParams.n_ubatch = nCtx;
    // Matches the maxTexts given to plan_batches, since a text in a batch takes its own sequence
    // id, 0 to 3.
    contextParams.n_seq_max = kTextsPerDecode;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    contextParams.embeddings = true;
    auto context = new_llama_context(model->model.get(), contextParams, "embedding context");
    if (!context) {
        return std::unexpected(context.error());
    }
    model->context = std::move(*context);

    // The 0 in the list keeps a negative width from wrapping when cast to unsigned. This value
    // stays if the warm-up below fails, because that failure does not fail the load.
    const auto provisional = static_cast<std::uint32_t>(std::max(
        {llama_model_n_embd(model->model.get()), llama_model_n_embd_out(model->model.get()), 0}));
    auto embedder =
        std::make_shared<LocalEmbedder>(Loading{}, id, std::move(model), nCtx, model_family(id));
    embedder->dimensions_ = provisional;
    // Not shared yet, so the warm-up needs no lock.
    if (auto warm = embed_texts(*embedder->model_, nCtx, {"warm up"}); warm && !warm->empty()) {
        embedder->dimensions_ = static_cast<std::uint32_t>(warm->front().size());
    }
    log_info("[embed] {} loaded: {} dimensions, up to {} tokens a text, gpu {}", id,
             embedder->dimensions_, nCtx, useGpu);
    return embedder;
}

Future<std::vector<std::vector<float>>> LocalEmbedder::embed(std::vector<std::string> texts,
                                                             EmbedKind kind) {
    // The captured self keeps the embedder, and so its model and context, alive until the task is
    // done, even if the caller drops its last reference.
    return spawn_blocking([self = shared_from_this(), texts = std::move(texts), kind] {
        return self->embed_now(texts, kind);
    });
}

CoreResult<std::vector<std::vector<float>>>
LocalEmbedder::embed_now(const std::vector<std::string>& texts, EmbedKind kind) {
    std::vector<std::string> prefixed;
    prefixed.reserve(texts.size());
    for (const auto& text : texts) {
        prefixed.push_back(with_prefix(family_, kind, text));
    }
    // Prefixing needs no shared state and is done before the lock; tokenizing and decoding run
    // under it.
    std::lock_guard lock(mutex_);
    return embed_texts(*model_, nCtx_, prefixed);
}

// Takes no lock itself: embed_now() holds the mutex, and load() calls it while the object is still
// private. Vectors are gathered in text order, and an error in one text or batch discards those
// already computed.
CoreResult<std::vector<std::vector<float>>>
LocalEmbedder::embed_texts(Model& model, std::uint32_t nCtx,
                           const std::vector<std::string>& texts) {
    std::vector<std::vector<float>> vectors;
    if (texts.empty()) {
        return vectors;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model.model.get());
    std::vector<std::vector<llama_token>> tokenized;
    std::vector<std::size_t> counts;
    tokenized.reserve(texts.size());
    for (const auto& text : texts) {
        auto tokens = tokenize_text(vocab, text, false);
        if (tokens.empty()) {
            return std::unexpected(CoreError::internal("embedding: nothing to embed"));
        }
        // Cutting comes before counting, so no count exceeds nCtx and the plan can keep its
        // batches within the context.
        fit_to_context(tokens, nCtx);
        counts.push_back(tokens.size());
        tokenized.push_back(std::move(tokens));
    }

    llama_context* context = model.context.get();
    const std::size_t width = pooled_width(context, model.model.get());
    std::size_t next = 0;
    for (std::size_t size : plan_batches(counts, nCtx, kTextsPerDecode)) {
        LlamaBatch batch(static_cast<std::int32_t>(nCtx));
        // Sequence ids restart at 0 in a batch while next carries the position in the whole list.
        // Six short texts give sizes 4 and 2, and ids 0 and 1 of the second batch are texts 4 and
        // 5.
        for (std::size_t i = 0; i < size; ++i) {
            // The plan keeps every batch within the context; a plan that did not is a fault.
            if (!batch.add_sequence(tokenized[next + i], static_cast<llama_seq_id>(i))) {
                return std::unexpected(
                    CoreError::internal("embedding: a batch outgrew the context"));
            }
        }
        // Sequence ids are reused, so tokens left from the previous batch would mix with the new
        // texts. A model may have no such memory, hence the null check.
        if (auto* memory = llama_get_memory(context)) {
            llama_memory_clear(memory, true);
        }
        // Clears what earlier calls left, so that a failure reported below concerns this decode.
        LlamaBackend::clear_error();
        if (std::int32_t code = llama_decode(context, batch.get()); code != 0) {
            return std::unexpected(
                LlamaBackend::failure("embedding", std::format("llama_decode returned {}", code)));
        }
        for (std::size_t i = 0; i < size; ++i) {
            LlamaBackend::clear_error();
            const float* pooled = llama_get_embeddings_seq(context, static_cast<llama_seq_id>(i));
            if (pooled == nullptr) {
                return std::unexpected(
                    LlamaBackend::failure("embedding read", "the model gave no pooled embedding"));
            }
            // The pointer carries no length, so width must match the pooling type. The data
            // belongs to the context, and unit_vector copies it out before the next decode
            // overwrites it.
            auto unit = unit_vector(std::span<const float>(pooled, width));
            if (!unit) {
                return std::unexpected(unit.error());
            }
            vectors.push_back(std::move(*unit));
        }
        next += size;
    }
    return vectors;
}

} // namespace pelnor
