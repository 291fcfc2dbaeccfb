#pragma once

#include <string>

namespace pelnor::llm {

// A reply as it came: the HTTP status and the body bytes, whatever the status.
struct HttpResponse {
    long status = 0;
    std::string body;
};

} // namespace pelnor::llm
