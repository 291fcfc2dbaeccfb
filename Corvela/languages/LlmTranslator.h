#pragma once

#include "languages/LlmTranslateClient.h"
#include "languages/Translator.h"
#include "llm/LlmClient.h"

#include <memory>

namespace corvela {

// Translates lines through the core's language-model client, which owns the prompt, the
// fallback to the on-device model and the clean-up of the answer. Immutable: several
// translations may run at once, and a running one keeps what it needs alive by itself.
// Call translate() on a thread with a Qt event loop (the main thread); it resumes there.
class LlmTranslator final : public Translator {
public:
    // `target` is the target language as described for language models
    // (LanguageCatalog::modelLanguageName).
    LlmTranslator(std::shared_ptr<LlmTranslateClient> client, QString target);
    // Through the core's client itself.
    LlmTranslator(std::shared_ptr<pelnor::LlmClient> client, QString target);

    // Fails with the client's CoreError unchanged (TranslationError::coreError()).
    [[nodiscard]] QCoro::Task<Result> translate(QString text, QStringList context) override;

    const QString& target() const { return target_; }

private:
    const std::shared_ptr<LlmTranslateClient> client_;
    const QString target_;
};

} // namespace corvela
