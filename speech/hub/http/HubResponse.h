#pragma once

#include "hub/http/Url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelnor::speech {

// The head of an HTTP answer of the model hub (the final one after redirects).
struct HubResponse {
    int statusCode = 0;
    std::vector<std::pair<std::string, std::string>> headers; // names lower-cased, in order
    // The body length the server announced; -1 when unknown (chunked, or no Content-Length).
    std::int64_t expectedContentLength = -1;
    Url url;

    // The first value of a header (any case), or none.
    std::optional<std::string> header(const std::string& name) const;
};

} // namespace pelnor::speech
