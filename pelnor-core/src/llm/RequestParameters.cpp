/*
 * Builds the JSON bodies of chat requests and adapts them when an endpoint rejects a parameter.
 * The body builders read what has been learned so far; the fall-back functions take the rejected
 * body with the error message, edit that body in place for another attempt, and record the lesson
 * in shared members so that later bodies start out without the problem. A true result means the
 * body changed, false that the message offered nothing to adapt.
 */
#include "llm/RequestParameters.h"

#include "runtime/Log.h"
#include "runtime/Utf8.h"

#include <array>

namespace pelnor::llm {

namespace {

using nlohmann::json;

// Enough because each flag stands alone and publishes no other data; a body built during an update
// may still carry the old parameter.
constexpr auto relaxed = std::memory_order_relaxed;

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Expects lower-case text. "max_tokens is too large" matches, "unknown parameter:
// max_completion_tokens" does not.
bool is_size_complaint(std::string_view message) {
    static constexpr std::array<std::string_view, 7> words = {
        "too large", "at most", "maximum", "exceed", "less than", "range", "<="};
    for (auto word : words) {
        if (contains(message, word)) {
            return true;
        }
    }
    return false;
}

} // namespace

json RequestParameters::openai_body(const LlmConfig& cfg, const std::string& system,
                                    const std::string& user, bool stream) const {
    json body = json::object();
    if (!omit_token_limit_.load(relaxed)) {
        body[use_max_tokens_.load(relaxed) ? "max_tokens" : "max_completion_tokens"] =
            kOutputTokenLimit;
    }
    body["messages"] = json::array(
        {json{{"content", system}, {"role", "system"}}, json{{"content", user}, {"role", "user"}}});
    body["model"] = cfg.model;
    std::string effort;
    {
        std::lock_guard lock(mutex_);
        effort = effort_override_.value_or(cfg.reasoningEffort);
    }
    // An empty effort leaves the key out, so openai_fallback then skips its effort step.
    if (!effort.empty() && reasoning_allowed_.load(relaxed)) {
        body["reasoning_effort"] = effort;
    }
    if (stream) {
        body["stream"] = true;
    }
    return body;
}

json RequestParameters::anthropic_body(const LlmConfig& cfg, const std::string& system,
                                       json content, bool stream) const {
    json body = json::object();
    // Sent unconditionally, since the messages API requires a limit.
    body["max_tokens"] = kOutputTokenLimit;
    body["messages"] = json::array({json{{"content", std::move(content)}, {"role", "user"}}});
    body["model"] = cfg.model;
    if (output_config_allowed_.load(relaxed)) {
        body["output_config"] = json{{"effort", "low"}};
    }
    if (stream) {
        body["stream"] = true;
    }
    body["system"] = system;
    return body;
}

// Takes one step per call. An effort of "low" becomes "minimal" and, if that is rejected too, is
// dropped for later requests as well.
bool RequestParameters::openai_fallback(json& body, std::string_view message) {
    std::string m = ascii_lower(message);

    if (body.contains("reasoning_effort") &&
        (contains(m, "reasoning") || contains(m, "unsupported"))) {
        // A non-string value reads as empty, because get() would throw on it.
        std::string effort = body["reasoning_effort"].is_string()
                                 ? body["reasoning_effort"].get<std::string>()
                                 : std::string();
        if (effort == "minimal") {
            reasoning_allowed_.store(false, relaxed);
            body.erase("reasoning_effort");
            log_warn("[llm] reasoning_effort rejected, omitting it");
        } else {
            {
                std::lock_guard lock(mutex_);
                effort_override_ = "minimal";
            }
            body["reasoning_effort"] = "minimal";
            log_warn("[llm] reasoning_effort '{}' rejected, falling back to minimal", effort);
        }
        return true;
    }

    bool hasCompletionLimit = body.contains("max_completion_tokens");
    bool hasLimit = hasCompletionLimit || body.contains("max_tokens");
    if (!hasLimit || (!contains(m, "max_completion_tokens") && !contains(m, "max_tokens"))) {
        return false;
    }
    // Renaming helps only when the name is refused; a size complaint would recur under max_tokens,
    // which carries the same number, so the limit is dropped instead.
    if (hasCompletionLimit && !is_size_complaint(m)) {
        use_max_tokens_.store(true, relaxed);
        body["max_tokens"] = body["max_completion_tokens"];
        body.erase("max_completion_tokens");
        log_warn("[llm] max_completion_tokens rejected, sending max_tokens");
    } else {
        omit_token_limit_.store(true, relaxed);
        body.erase("max_completion_tokens");
        body.erase("max_tokens");
        log_warn("[llm] {}: output tokens rejected, leaving the limit to the endpoint",
                 kOutputTokenLimit);
    }
    return true;
}

// Matches case-sensitively, and returns false once the key is gone, so it cannot repeat on one
// body.
bool RequestParameters::anthropic_fallback(json& body, std::string_view message) {
    if (!body.contains("output_config") ||
        (!contains(message, "output_config") && !contains(message, "effort"))) {
        return false;
    }
    output_config_allowed_.store(false, relaxed);
    body.erase("output_config");
    return true;
}

} // namespace pelnor::llm
