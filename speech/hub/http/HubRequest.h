#pragma once

#include "hub/http/Url.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelnor::speech {

// A GET request to the model hub: its URL, its idle timeout and its headers.
struct HubRequest {
    Url url;
    // Seconds a connection attempt or a transfer may stay idle before it times out.
    double timeout = 1800;
    std::vector<std::pair<std::string, std::string>> headers;

    // Sets a header, replacing one of the same name (any case).
    void setHeader(const std::string& name, const std::string& value);
    std::optional<std::string> header(const std::string& name) const;
};

} // namespace pelnor::speech
