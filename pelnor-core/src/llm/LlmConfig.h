#pragma once

#include <string>

namespace pelnor {

// The provider settings a language-model client is made from. Kept as given: nothing is
// trimmed or checked. A new configuration means a new LlmClient.
struct LlmConfig {
    // The API base URL up to and including the version path ("https://api.example.com/v1").
    std::string baseUrl;
    // May be empty; a local endpoint needs none.
    std::string apiKey;
    std::string model;
    // Sent to models that take one, such as "low".
    std::string reasoningEffort;
    // The default time-out of a chat request.
    double timeoutSecs = 0.0;
    // Whether the HTTP provider may be used at all.
    bool enabled = false;
    // "azure" (Azure OpenAI) and "anthropic" (the messages API), compared whole and
    // case-sensitively; any other value is an OpenAI-compatible endpoint.
    std::string provider;
};

} // namespace pelnor
