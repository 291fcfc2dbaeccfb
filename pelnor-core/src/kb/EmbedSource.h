#pragma once

#include "embed/EmbedKind.h"
#include "kb/ApiEmbedding.h"
#include "kb/LocalEmbedding.h"
#include "runtime/Future.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace pelnor {

// The embedder of one embedding run: the local model, or an API model through the
// language-model client. Holds shared references, so a source stays usable after the
// knowledge base has been handed another.
struct EmbedSource {
    struct Local {
        std::shared_ptr<LocalEmbedding> embedder;
    };
    struct Api {
        std::string model;
        std::shared_ptr<ApiEmbedding> llm;
    };
    std::variant<Local, Api> source;

    // The name of the vectors this source makes: the local model's id, or "api:" and the
    // API model's name.
    [[nodiscard]] std::string model_key() const;

    // One vector per text, in order. The local model gets `kind` (it prefixes the texts
    // accordingly); the API gets the texts as they are. Errors of the source come back
    // unchanged.
    [[nodiscard]] Future<std::vector<std::vector<float>>> embed_with(std::vector<std::string> texts,
                                                                     EmbedKind kind) const;
};

} // namespace pelnor
