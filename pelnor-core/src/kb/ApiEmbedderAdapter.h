#pragma once

#include "kb/ApiEmbedding.h"
#include "llm/LlmClient.h"

#include <memory>

namespace pelnor {

// The knowledge base's API embeddings served by the language-model client. Holds the client
// by shared reference; callable from any thread, as the client is.
class ApiEmbedderAdapter final : public ApiEmbedding {
public:
    explicit ApiEmbedderAdapter(std::shared_ptr<LlmClient> client) : client_(std::move(client)) {}

    // The adapter for `client`, or none for none (what set_llm takes).
    [[nodiscard]] static std::shared_ptr<ApiEmbedding> wrap(std::shared_ptr<LlmClient> client) {
        return client ? std::make_shared<ApiEmbedderAdapter>(std::move(client)) : nullptr;
    }

    bool primary_available() const override { return client_->primary_available(); }

    std::string provider() const override { return client_->config().provider; }

    Future<std::vector<std::vector<float>>> embed(std::vector<std::string> texts,
                                                  std::string model) override {
        return client_->embed(std::move(texts), std::move(model));
    }

private:
    std::shared_ptr<LlmClient> client_;
};

} // namespace pelnor
