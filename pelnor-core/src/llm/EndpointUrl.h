#pragma once

#include <string>
#include <string_view>

// Reading a provider's base URL the way the HTTP client will use it: a URL without a scheme
// counts as http, as libcurl takes it. Pure and thread-safe.
namespace pelnor::llm {

// The host part ("127.0.0.1", "api.example.com", "[::1]"), or "" when `url` cannot be read as
// a URL or has no host.
[[nodiscard]] std::string url_host(std::string_view url);

// The scheme in lower case ("http", "https"), or "" when `url` cannot be read as a URL.
[[nodiscard]] std::string url_scheme(std::string_view url);

// Whether `host` is this machine or a home or office network: "localhost" (and names under
// it), the loopback addresses 127.0.0.0/8 and ::1, and the private ranges 10.0.0.0/8 and
// 192.168.0.0/16. Only address literals count; a name such as "10.example.com" does not.
[[nodiscard]] bool is_local_host(std::string_view host);

} // namespace pelnor::llm
