#pragma once

#include "llm/LlmConfig.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pelnor::llm {

// What a language-model client has learned about the request parameters its endpoint takes,
// and the request bodies built from it. The state only moves one way (an effort override of
// "minimal", then no effort; "max_tokens" in place of "max_completion_tokens", then no limit;
// no "output_config") and lasts as long as the client. A body is built from the state at its
// start; the fall-back steps change the request's own body and the state for later requests.
// Any thread, several requests at once.
class RequestParameters {
public:
    static constexpr int kOutputTokenLimit = 16000;

    // The chat completions body: "max_completion_tokens" or "max_tokens" (or neither),
    // "messages" (system, user), "model", "reasoning_effort" when there is one and it is
    // allowed, and "stream": true when `stream`.
    [[nodiscard]] nlohmann::json openai_body(const LlmConfig& cfg, const std::string& system,
                                             const std::string& user, bool stream) const;

    // The messages body: "max_tokens", "messages" (one user message with `content`, a string
    // or content blocks), "model", "output_config" while allowed, "stream" when `stream`,
    // "system".
    [[nodiscard]] nlohmann::json anthropic_body(const LlmConfig& cfg, const std::string& system,
                                                nlohmann::json content, bool stream) const;

    // The fall-back ladder for a 400 of the chat completions API whose error message is
    // `message` ("" when it had none). Changes `body` and the state and gives true when a
    // rule applies; false when the request must fail.
    [[nodiscard]] bool openai_fallback(nlohmann::json& body, std::string_view message);

    // The same for the messages API: drops "output_config" when the message names it.
    [[nodiscard]] bool anthropic_fallback(nlohmann::json& body, std::string_view message);

private:
    std::atomic<bool> reasoning_allowed_{true};
    std::atomic<bool> use_max_tokens_{false};
    std::atomic<bool> omit_token_limit_{false};
    std::atomic<bool> output_config_allowed_{true};
    mutable std::mutex mutex_;
    std::optional<std::string> effort_override_;
};

} // namespace pelnor::llm
