#pragma once

#include "runtime/Future.h"

#include <string>
#include <vector>

namespace pelnor {

// What the knowledge base needs of the language-model client for embeddings through the
// provider's API. Implementations may be called from any thread.
class ApiEmbedding {
public:
    virtual ~ApiEmbedding() = default;

    // Whether the client's HTTP provider can be used now.
    [[nodiscard]] virtual bool primary_available() const = 0;

    // The configured provider's name ("openai", "anthropic", "azure", ...).
    [[nodiscard]] virtual std::string provider() const = 0;

    // One vector per text, in order, from the provider's embeddings endpoint, or the
    // client's own error.
    [[nodiscard]] virtual Future<std::vector<std::vector<float>>>
    embed(std::vector<std::string> texts, std::string model) = 0;
};

} // namespace pelnor
