/*
 * Sends naming and embedding to whichever source the variant holds. Both methods try Local first;
 * the variant has just two alternatives, so std::get<Api> then fits. Only the local embedder is
 * given `kind`.
 */
#include "kb/EmbedSource.h"

namespace pelnor {

std::string EmbedSource::model_key() const {
    if (const auto* local = std::get_if<Local>(&source)) {
        return local->embedder->id();
    }
    return "api:" + std::get<Api>(source).model;
}

Future<std::vector<std::vector<float>>> EmbedSource::embed_with(std::vector<std::string> texts,
                                                                EmbedKind kind) const {
    if (const auto* local = std::get_if<Local>(&source)) {
        return local->embedder->embed(std::move(texts), kind);
    }
    const Api& api = std::get<Api>(source);
    return api.llm->embed(std::move(texts), api.model);
}

} // namespace pelnor
