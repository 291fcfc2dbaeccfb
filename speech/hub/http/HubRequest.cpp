/*
 * Keeps a request's headers as an ordered list in which names match without regard to case, so
 * setting "authorization" after "Authorization" changes the value and leaves the first spelling in
 * place.
 */
#include "hub/http/HubRequest.h"

#include <strings.h>

namespace pelnor::speech {

void HubRequest::setHeader(const std::string& name, const std::string& value) {
    for (auto& [key, existing] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            existing = value;
            return;
        }
    }
    headers.emplace_back(name, value);
}

std::optional<std::string> HubRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace pelnor::speech
