#pragma once

#include "hub/http/HubRequest.h"
#include "hub/http/HubResponse.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pelnor::speech {

class HubTransfer;

// The HTTP client of the model hub (libcurl): its shared DNS cache and TLS sessions; proxies
// come from the environment as libcurl reads it. Redirects are followed over http and https only;
// an "Authorization" header never follows a redirect to another origin, and TLS peers are always
// verified. Thread-safe: any number of transfers may run at once.
class HubSession {
public:
    HubSession();
    ~HubSession();
    HubSession(const HubSession&) = delete;
    HubSession& operator=(const HubSession&) = delete;

    // Loads a whole body. Throws UrlError for a transport failure and CancellationError when
    // the current cancellation of the thread fires.
    std::pair<std::string, HubResponse> data(const HubRequest& request) const;

private:
    friend class HubTransfer;
    struct Shared;

    std::unique_ptr<Shared> shared_;
};

// One streamed request of a HubSession, run on the calling thread. The head is handed over
// once, before the first body chunk (or at the end for an empty body); the body follows in
// chunks. cancel() may be called from any thread and stops the transfer at once.
class HubTransfer {
public:
    // Returning false from a handler cancels the transfer.
    using HeadHandler = std::function<bool(const HubResponse&)>;
    using DataHandler = std::function<bool(std::string_view chunk)>;

    HubTransfer(const HubSession& session, HubRequest request);
    ~HubTransfer();
    HubTransfer(const HubTransfer&) = delete;
    HubTransfer& operator=(const HubTransfer&) = delete;

    struct Outcome {
        std::optional<HubResponse> response; // none when no head arrived
        // UrlError for a transport failure; UrlError::cancelled when cancelled.
        std::exception_ptr error;
    };

    // Runs the request to its end; call once.
    Outcome run(const HeadHandler& onHead, const DataHandler& onData);
    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pelnor::speech
