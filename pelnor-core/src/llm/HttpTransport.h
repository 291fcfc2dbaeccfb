#pragma once

#include "llm/HttpFailure.h"
#include "llm/HttpRequest.h"
#include "llm/HttpResponse.h"

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace pelnor::llm {

// Blocking HTTP POSTs through libcurl, for one language-model client. Idle connections are
// kept between requests (a pool of curl handles) and DNS answers and TLS sessions are shared,
// so a client reuses its connections. TLS certificates and host names are always verified;
// only http and https URLs are fetched and redirects are not followed.
//
// Every call blocks its thread for up to the request's time-out: call it from the runtime's
// blocking pool, never from a runtime worker. Any thread may call, several at once.
class HttpTransport {
public:
    // Receives each block of the body as it arrives, with the reply's status. Returning false
    // stops reading; that is not a failure. An exception thrown here is rethrown by
    // post_streamed() once libcurl has returned.
    using BodyHandler = std::function<bool(long status, std::string_view bytes)>;

    explicit HttpTransport(std::chrono::milliseconds connectTimeout);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    // Sends the request and reads the whole reply.
    [[nodiscard]] std::expected<HttpResponse, HttpFailure> post(const HttpRequest& request) const;

    // Sends the request and hands the body to `onBody` while it arrives; gives the status.
    [[nodiscard]] std::expected<long, HttpFailure> post_streamed(const HttpRequest& request,
                                                                 const BodyHandler& onBody) const;

private:
    struct Handles;
    // Made on the first request: libcurl's global set-up, its TLS library's among it, would
    // otherwise hold up the program's start for a client that may send nothing for a while.
    Handles& handles() const;

    mutable std::once_flag handlesMade_;
    mutable std::unique_ptr<Handles> handles_;
    std::chrono::milliseconds connectTimeout_;
};

} // namespace pelnor::llm
