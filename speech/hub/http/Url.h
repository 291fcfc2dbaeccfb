#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelnor::speech {

// An absolute URL as the hub code handles it: the text as given, and the parts it looks at.
// Parsing follows libcurl's URL rules; text with spaces or without a scheme and host is not
// a URL.
struct Url {
    std::string text;
    std::string scheme; // lower case
    std::string host;   // lower case
    int port = -1;      // the explicit or default port; -1 when unknown
    bool explicitPort = false;
    std::string path; // "/" when empty

    static std::optional<Url> parse(std::string_view text);

    // scheme "://" host ":" port: requests to equal origins go to the same server.
    std::string origin() const;
};

// Percent-encodes every byte of `path` outside the characters allowed in a URL path
// (unreserved, sub-delims, ":", "@" and "/").
std::string percentEncodePath(std::string_view path);

} // namespace pelnor::speech
