#pragma once

#include <stdexcept>
#include <string>

namespace pelnor::speech {

// A transport failure of a hub request, with the URL error code of its kind. what() is its
// description.
class UrlError : public std::runtime_error {
public:
    static constexpr int unknown = -1;
    static constexpr int cancelled = -999;
    static constexpr int timedOut = -1001;
    static constexpr int unsupportedURL = -1002;
    static constexpr int cannotFindHost = -1003;
    static constexpr int cannotConnectToHost = -1004;
    static constexpr int networkConnectionLost = -1005;
    static constexpr int dnsLookupFailed = -1006;
    static constexpr int tooManyRedirects = -1007;
    static constexpr int resourceUnavailable = -1008;
    static constexpr int notConnectedToInternet = -1009;
    static constexpr int secureConnectionFailed = -1200;

    UrlError(int code, std::string description)
        : std::runtime_error(std::move(description)), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

} // namespace pelnor::speech
