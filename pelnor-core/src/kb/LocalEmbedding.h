#pragma once

#include "embed/EmbedKind.h"
#include "runtime/Future.h"

#include <string>
#include <vector>

namespace pelnor {

// What the knowledge base needs of a local embedding model: its id, the key of the vectors
// it makes, and embedding a list of texts. Implementations may be called from any thread
// and run their inference off the runtime's workers.
class LocalEmbedding {
public:
    virtual ~LocalEmbedding() = default;

    [[nodiscard]] virtual std::string id() const = 0;

    // One unit vector per text, in order, or the model's own error.
    [[nodiscard]] virtual Future<std::vector<std::vector<float>>>
    embed(std::vector<std::string> texts, EmbedKind kind) = 0;
};

} // namespace pelnor
