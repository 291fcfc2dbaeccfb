/*
 * Looks a header up by a linear scan that ignores case, so the earliest of several equal names
 * wins.
 */
#include "hub/http/HubResponse.h"

#include <strings.h>

namespace pelnor::speech {

std::optional<std::string> HubResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace pelnor::speech
