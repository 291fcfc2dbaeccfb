#pragma once

#include "embed/LocalEmbedder.h"
#include "kb/LocalEmbedding.h"

#include <memory>

namespace pelnor {

// The knowledge base's local embedding model served by a LocalEmbedder on llama.cpp. Holds
// the embedder by shared reference; callable from any thread, as the embedder is.
class LocalEmbedderAdapter final : public LocalEmbedding {
public:
    explicit LocalEmbedderAdapter(std::shared_ptr<LocalEmbedder> embedder)
        : embedder_(std::move(embedder)) {}

    // The adapter for `embedder`, or none for none (what set_embedder takes).
    [[nodiscard]] static std::shared_ptr<LocalEmbedding>
    wrap(std::shared_ptr<LocalEmbedder> embedder) {
        return embedder ? std::make_shared<LocalEmbedderAdapter>(std::move(embedder)) : nullptr;
    }

    std::string id() const override { return embedder_->id(); }

    Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                  EmbedKind kind) override {
        return embedder_->embed(std::move(texts), kind);
    }

private:
    std::shared_ptr<LocalEmbedder> embedder_;
};

} // namespace pelnor
