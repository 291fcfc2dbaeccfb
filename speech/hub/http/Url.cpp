/*
 * Splits absolute URLs into normalised parts with libcurl's URL parser and escapes paths for use
 * in a URL. Parsing reports every rejection as an empty optional. Scheme and host are lowered and
 * a default port is filled in, so that origins can be compared as plain strings.
 */
#include "hub/http/Url.h"

#include "llm/CurlLibrary.h"

#include <curl/curl.h>

#include <algorithm>
#include <format>
#include <memory>

namespace pelnor::speech {

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    // An absent part is reported by libcurl as an error code, so it becomes nullopt here like any
    // other failure.
    if (curl_url_get(handle, which, &value, flags) != CURLUE_OK || value == nullptr) {
        return std::nullopt;
    }
    // libcurl allocated the string, so it is copied first and then released with curl_free.
    std::string text(value);
    curl_free(value);
    return text;
}

std::string lower(std::string text) {
    // Only ASCII letters change, whatever the locale; other bytes pass through untouched.
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return text;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // Without the URL parser no address is understood.
    if (llm::CurlLibrary::open()) {
        return std::nullopt;
    }
    std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
    if (!handle) {
        return std::nullopt;
    }
    std::string copy(text);
    // c_str() would end at an embedded NUL, and libcurl would then parse less than what is stored
    // in text. The flag lets schemes through that libcurl itself can't transfer.
    if (copy.find('\0') != std::string::npos ||
        curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        return std::nullopt;
    }
    Url url;
    url.text = copy;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    url.scheme = lower(*scheme);
    url.host = lower(*host);
    if (auto port = part(handle.get(), CURLUPART_PORT)) {
        url.explicitPort = true;
        url.port = std::stoi(*port);
    } else if (auto fallback = part(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
        url.port = std::stoi(*fallback);
    }
    url.path = part(handle.get(), CURLUPART_PATH).value_or("/");
    return url;
}

std::string Url::origin() const {
    return std::format("{}://{}:{}", scheme, host, port);
}

std::string percentEncodePath(std::string_view path) {
    // "%" is not in the list, so the input must be unescaped: "a b" becomes "a%20b", but "a%20b"
    // would become "a%2520b". "?" and "#" are escaped too, and "/" stays as the separator.
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    std::string out;
    out.reserve(path.size());
    // The unsigned type keeps bytes above 127 positive, so each prints as two hex digits; a UTF-8
    // "é" becomes "%C3%A9".
    for (unsigned char c : path) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum || allowed.find(static_cast<char>(c)) != std::string_view::npos) {
            out.push_back(static_cast<char>(c));
        } else {
            out += std::format("%{:02X}", c);
        }
    }
    return out;
}

} // namespace pelnor::speech
