#pragma once

#include "embed/EmbedKind.h"
#include "embed/ModelFamily.h"
#include "runtime/CoreError.h"
#include "runtime/Future.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelnor {

// Turns texts into unit-length vectors with a GGUF embedding model run on the device through
// llama.cpp, so that the dot product of two vectors is their cosine. One object holds one
// model with one inference context; its id names the model's vectors and, by its wording,
// the prompt convention of queries and passages (ModelFamily).
//
// Shared by reference count; any thread may call any member. Embedding calls are serialised
// on the one context and run on the runtime's blocking pool. The model and its context are
// freed with the last reference.
class LocalEmbedder : public std::enable_shared_from_this<LocalEmbedder> {
public:
    static constexpr std::uint32_t kShortestContext = 64;
    static constexpr std::uint32_t kLongestContext = 1024;
    static constexpr std::size_t kTextsPerDecode = 4;

    // Loads the model from `path` (every layer on the GPU with `useGpu`) and warms it up on
    // one text. Synchronous and slow. Fails with the shared backend's own error, or Internal
    // "embedding model load: {}" or "embedding context: {}".
    [[nodiscard]] static CoreResult<std::shared_ptr<LocalEmbedder>>
    load(const std::string& path, const std::string& id, bool useGpu, std::uint32_t nThreads);

    ~LocalEmbedder();

    // One vector per text, in the order of `texts`, computed on the blocking pool. Texts
    // longer than the context are cut (their last token kept). A failure fails the whole
    // call, and the object stays usable: Internal "embedding: nothing to embed",
    // "embedding batch: {}", "embedding: {}", "embedding read: {}",
    // "embedding: the model returned no vector" or "task failed: {}".
    [[nodiscard]] Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                                EmbedKind kind);

    // The synchronous work behind embed(), on the calling thread.
    [[nodiscard]] CoreResult<std::vector<std::vector<float>>>
    embed_now(const std::vector<std::string>& texts, EmbedKind kind);

    // The length of every vector, found at load.
    std::uint32_t dimensions() const { return dimensions_; }

    const std::string& id() const { return id_; }

    // The context length in tokens: also the longest text and the largest batch.
    std::uint32_t context_tokens() const { return nCtx_; }

    ModelFamily family() const { return family_; }

private:
    struct Model;
    struct Loading {
        explicit Loading() = default;
    };

public:
    LocalEmbedder(Loading, std::string id, std::unique_ptr<Model> model, std::uint32_t nCtx,
                  ModelFamily family);

private:
    static CoreResult<std::vector<std::vector<float>>>
    embed_texts(Model& model, std::uint32_t nCtx, const std::vector<std::string>& texts);

    const std::string id_;
    std::mutex mutex_;
    std::unique_ptr<Model> model_;
    const std::uint32_t nCtx_;
    std::uint32_t dimensions_ = 0;
    const ModelFamily family_;
};

} // namespace pelnor
