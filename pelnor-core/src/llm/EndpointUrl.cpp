/*
 * Picks the host or scheme out of a base URL with libcurl's own parser, and decides whether a host
 * counts as local. Each failing step of the parsing gives an empty string.
 */
#include "llm/EndpointUrl.h"

#include "llm/CurlLibrary.h"
#include "runtime/Utf8.h"

#include <curl/curl.h>

#include <arpa/inet.h>

#include <memory>

namespace pelnor::llm {

namespace {

std::string url_part(std::string_view url, CURLUPart part) {
    // Without the URL parser no address is understood.
    if (CurlLibrary::open()) {
        return "";
    }
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), &curl_url_cleanup);
    if (!handle) {
        return "";
    }
    std::string text(url);
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK) {
        return "";
    }
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK || value == nullptr) {
        return "";
    }
    std::string out(value);
    curl_free(value);
    return out;
}

} // namespace

std::string url_host(std::string_view url) {
    return url_part(url, CURLUPART_HOST);
}

std::string url_scheme(std::string_view url) {
    return ascii_lower(url_part(url, CURLUPART_SCHEME));
}

bool is_local_host(std::string_view host) {
    std::string name = ascii_lower(host);
    if (name == "localhost" || name.ends_with(".localhost")) {
        return true;
    }
    // An IPv6 host still has its brackets here, which inet_pton does not take, so "[::1]" is
    // tested as "::1". Of IPv6 only the loopback address counts.
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
        in6_addr v6{};
        std::string inner = name.substr(1, name.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
    }
    in_addr v4{};
    if (inet_pton(AF_INET, name.c_str(), &v4) != 1) {
        return false;
    }
    auto address = ntohl(v4.s_addr);
    unsigned first = address >> 24;
    unsigned second = (address >> 16) & 0xFF;
    return first == 127 || first == 10 || (first == 192 && second == 168);
}

} // namespace pelnor::llm
