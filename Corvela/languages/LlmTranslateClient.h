#pragma once

#include "runtime/Future.h"

#include <string>
#include <vector>

namespace corvela {

// What the language-model translator needs of the core's language-model client: its caption
// translation. Safe to call from any thread; the future fails with the client's CoreError.
class LlmTranslateClient {
public:
    struct Result {
        std::string translation; // the translated text
        std::string corrected;   // the caption as the model corrected it
    };

    virtual ~LlmTranslateClient() = default;

    // Translates the latest caption `text` into `target` (a description for the model), with
    // the preceding captions as context and glossary lines as vocabulary hints.
    [[nodiscard]] virtual pelnor::Future<Result> translate(std::string text,
                                                           std::vector<std::string> context,
                                                           std::string target,
                                                           std::vector<std::string> glossary) = 0;
};

} // namespace corvela
