#pragma once

#include "languages/LlmTranslateClient.h"
#include "llm/LlmClient.h"

#include <memory>

namespace corvela {

// The core's language-model client as the language-model translator's client. Holds one
// reference to the client; safe from any thread, as the client is.
class CoreLlmTranslateClient final : public LlmTranslateClient {
public:
    explicit CoreLlmTranslateClient(std::shared_ptr<pelnor::LlmClient> client);

    pelnor::Future<Result> translate(std::string text, std::vector<std::string> context,
                                     std::string target,
                                     std::vector<std::string> glossary) override;

private:
    std::shared_ptr<pelnor::LlmClient> client_;
};

} // namespace corvela
