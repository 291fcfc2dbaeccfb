/*
 * Adapts the core client's asynchronous answer to the translator's own result type. A call passes
 * its arguments on, and the callback settles the promise whose future the caller already holds,
 * with either the translation and corrected text or the core's error unchanged.
 */
#include "languages/CoreLlmTranslateClient.h"

#include <utility>

namespace corvela {

CoreLlmTranslateClient::CoreLlmTranslateClient(std::shared_ptr<pelnor::LlmClient> client)
    : client_(std::move(client)) {}

pelnor::Future<LlmTranslateClient::Result>
CoreLlmTranslateClient::translate(std::string text, std::vector<std::string> context,
                                  std::string target, std::vector<std::string> glossary) {
    pelnor::Promise<Result> promise;
    client_->translate(std::move(text), std::move(context), std::move(target), std::move(glossary))
        .then([promise](const pelnor::CoreResult<pelnor::TranslationResult>& result) {
            if (result) {
                promise.set(Result{result->translation, result->corrected});
            } else {
                promise.set(std::unexpected(result.error()));
            }
        });
    return promise.future();
}

} // namespace corvela
