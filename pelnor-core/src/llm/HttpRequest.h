#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pelnor::llm {

// One POST of the language-model client.
struct HttpRequest {
    std::string url;
    // Sent after "Content-Type: application/json", in this order.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The whole exchange, from connecting until the last byte of the reply, in seconds.
    double timeoutSecs = 1.0;
};

} // namespace pelnor::llm
