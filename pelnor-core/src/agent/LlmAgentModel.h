#pragma once

#include "agent/Model.h"
#include "llm/LlmClient.h"

#include <memory>

namespace pelnor::agent {

// The language-model client as the research agent's model: its HTTP provider alone, never
// the fallback backend. Holds the client by shared reference; callable from any thread, as
// the client is.
class LlmAgentModel final : public Model {
public:
    static constexpr double kStepTimeoutSecs = 90.0;

    explicit LlmAgentModel(std::shared_ptr<LlmClient> client) : client_(std::move(client)) {}

    // The model for `client`, or none for none.
    [[nodiscard]] static std::shared_ptr<Model> wrap(std::shared_ptr<LlmClient> client) {
        return client ? std::make_shared<LlmAgentModel>(std::move(client)) : nullptr;
    }

    // Whether the client can reach its HTTP provider.
    bool available() const override { return client_->api_available(); }

    // Fails Unavailable "API not configured" when the provider cannot be used. For the
    // provider "anthropic" the turns become the text blocks of one user message, with cache
    // breakpoints on the stable prefix; for the others they are sent as one user text.
    Future<std::string> step(std::string system, std::vector<std::string> turns) override;

private:
    std::shared_ptr<LlmClient> client_;
};

} // namespace pelnor::agent
