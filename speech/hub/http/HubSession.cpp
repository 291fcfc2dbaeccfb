/*
 * Runs HTTP GET requests through libcurl and hands each answer to callbacks as it arrives. A
 * transfer configures its easy handle on construction; run then drives it through a multi handle
 * on the calling thread, while libcurl's callbacks collect header lines, deliver the head once and
 * pass the body on. HubSession::data wraps such a transfer to gather a whole body and turns its
 * outcome into exceptions. The session lends its transfers the DNS and TLS caches, so it must
 * outlive them.
 */
#include "hub/http/HubSession.h"

#include "hub/common/CurrentCancellation.h"
#include "hub/http/UrlError.h"
#include "llm/CurlLibrary.h"
#include <algorithm>

#include <curl/curl.h>

#include <array>
#include <cmath>
#include <mutex>

namespace pelnor::speech {

namespace {

// Folds libcurl results into the coarser UrlError codes. A body that stops early, say after 600 of
// 1000 announced bytes, arrives as CURLE_PARTIAL_FILE and counts as a lost connection. An HTTP
// status such as 404 never gets here, because libcurl is not told to fail on one.
int urlErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return UrlError::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return UrlError::cannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return UrlError::cannotConnectToHost;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return UrlError::networkConnectionLost;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return UrlError::secureConnectionFailed;
    case CURLE_TOO_MANY_REDIRECTS:
        return UrlError::tooManyRedirects;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return UrlError::unsupportedURL;
    case CURLE_ABORTED_BY_CALLBACK:
        return UrlError::cancelled;
    default:
        return UrlError::unknown;
    }
}

// Header lines arrive with their CRLF, which is cut here too: " abc\r\n" has first 1 and last 3,
// so three characters remain. Text of nothing but blanks gives an empty string.
std::string trim(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Changes ASCII letters only, so the result does not depend on the process locale.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

// The DNS cache and TLS sessions that every transfer of a session shares. Connections are not
// shared: transfers run on threads of their own at once, and libcurl cannot hand a connection
// between concurrent threads (a transfer crashed reading a connection another one was using).
struct HubSession::Shared {
    CURLSH* share = nullptr;
    // One mutex for each kind of data libcurl can share, indexed by its own number, so a DNS
    // lookup does not wait for a TLS session.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    Shared() {
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
        // The callbacks are static and find the mutexes through this pointer, so the object must
        // stay at its address while the share exists.
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Shared() { curl_share_cleanup(share); }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[static_cast<std::size_t>(data)].unlock();
    }
};

HubSession::HubSession() {
    // Without libcurl the session shares nothing and each transfer fails with the loader's
    // message.
    if (!llm::CurlLibrary::open()) {
        shared_ = std::make_unique<Shared>();
    }
}

HubSession::~HubSession() = default;

std::pair<std::string, HubResponse> HubSession::data(const HubRequest& request) const {
    HubTransfer transfer(*this, request);
    // Declared after the transfer, so it is destroyed first and its callback does not outlive the
    // object it refers to.
    CancellationToken::Registration registration(currentCancellation(),
                                                 [&transfer] { transfer.cancel(); });
    std::string body;
    auto outcome = transfer.run([](const HubResponse&) { return true; },
                                [&body](std::string_view chunk) {
                                    body.append(chunk);
                                    return true;
                                });
    // Checked before the outcome, so that a fired token surfaces as CancellationError and not as
    // the UrlError::cancelled that the stopped transfer reports.
    checkCancellation(*currentCancellation());
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    // The response is present here: run returns a null error only after the head was delivered.
    return {std::move(body), *outcome.response};
}

struct HubTransfer::Impl {
    const HubSession& session;
    HubRequest request;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    // Zero-filled, so an empty first character tells run that libcurl wrote no detail.
    std::array<char, CURL_ERROR_SIZE> errorText{};
    std::atomic<bool> cancelled{false};
    bool abortedByHandler = false;
    // Headers of the answer being read; they become part of the response only when deliverHead
    // copies them.
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<HubResponse> response;
    const HeadHandler* onHead = nullptr;
    const DataHandler* onData = nullptr;

    // Why libcurl cannot be used; then nothing of it is called.
    std::optional<std::string> unloadable;

    Impl(const HubSession& s, HubRequest r)
        : session(s), request(std::move(r)), unloadable(llm::CurlLibrary::open()) {
        if (!unloadable) {
            easy = curl_easy_init();
            multi = curl_multi_init();
        }
    }
    ~Impl() {
        if (unloadable) {
            return;
        }
        // The easy handle has to leave the multi handle before either is cleaned up. The header
        // list goes last, since libcurl keeps a pointer to it and makes no copy.
        if (multi && easy) {
            curl_multi_remove_handle(multi, easy);
        }
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }

    void configure() {
        if (unloadable) {
            return;
        }
        curl_easy_setopt(easy, CURLOPT_URL, request.url.text.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Keeps libcurl from using signals for its timeouts, which would be unsafe with transfers
        // on several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Pelnor");
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText.data());
        curl_easy_setopt(easy, CURLOPT_SHARE, session.shared_->share);
        // The timeout is an idle limit: no connection within it, or no byte for that long.
        long seconds = std::max(1L, static_cast<long>(std::ceil(request.timeout)));
        // Rounded up to whole seconds and at least 1: 2.5 becomes 3 and 0 becomes 1. A plain 0
        // would mean libcurl's default connection limit and would switch the idle limit off.
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, seconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
        for (const auto& [name, value] : request.headers) {
            std::string line = name + ": " + value;
            headerList = curl_slist_append(headerList, line.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::onHeaderLine);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    }

    static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            // A status line opens a new answer, so the headers of a redirect or an interim answer
            // before it are dropped and only the final ones remain.
            self->headers.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            self->headers.emplace_back(lower(trim(line.substr(0, colon))),
                                       trim(line.substr(colon + 1)));
        }
        return size * count;
    }

    // The head of the final answer; false when the handler cancels.
    bool deliverHead() {
        // Reached for each body chunk and once more at the end of run; a stored response means the
        // handler has already had its head.
        if (response) {
            return true;
        }
        HubResponse head;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        head.statusCode = static_cast<int>(status);
        head.headers = headers;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
            head.expectedContentLength = length;
        }
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        auto url = effective ? Url::parse(effective) : std::nullopt;
        head.url = url ? *url : request.url;
        // Stored before the handler is asked, so the outcome still carries the head when the
        // handler refuses it.
        response = head;
        if (!(*onHead)(*response)) {
            abortedByHandler = true;
            return false;
        }
        return true;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        // The flag is tested first, so no handler is called for a chunk that arrives after a
        // cancel. The error value makes libcurl end the transfer.
        if (self->cancelled.load() || !self->deliverHead()) {
            return CURL_WRITEFUNC_ERROR;
        }
        if (!(*self->onData)(std::string_view(data, size * count))) {
            self->abortedByHandler = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return size * count;
    }
};

HubTransfer::HubTransfer(const HubSession& session, HubRequest request)
    : impl_(std::make_unique<Impl>(session, std::move(request))) {
    impl_->configure();
}

HubTransfer::~HubTransfer() = default;

void HubTransfer::cancel() {
    // The flag must be set before the wake-up, or the loop could wake, see nothing and wait again.
    // A wake-up sent while no poll is running makes the next one return at once.
    impl_->cancelled.store(true);
    if (!impl_->unloadable) {
        curl_multi_wakeup(impl_->multi);
    }
}

HubTransfer::Outcome HubTransfer::run(const HeadHandler& onHead, const DataHandler& onData) {
    Impl& t = *impl_;
    if (t.unloadable) {
        return {std::nullopt,
                std::make_exception_ptr(UrlError(
                    UrlError::unknown, "the HTTP client cannot be loaded: " + *t.unloadable))};
    }
    // Only addresses are kept; the handlers need to live no longer than this call, as libcurl's
    // callbacks run inside it.
    t.onHead = &onHead;
    t.onData = &onData;
    curl_multi_add_handle(t.multi, t.easy);
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running > 0 && !t.cancelled.load()) {
        if (curl_multi_perform(t.multi, &running) != CURLM_OK) {
            // A failure of the multi handle itself has no CURLcode, so it is reported as a receive
            // error, which maps to networkConnectionLost.
            result = CURLE_RECV_ERROR;
            break;
        }
        if (running > 0) {
            // Sleeps until there is socket activity, a wake-up from cancel, or at most one second.
            curl_multi_poll(t.multi, nullptr, 0, 1000, nullptr);
        }
    }
    int queued = 0;
    // The result of the finished transfer comes only through this queue; curl_multi_perform
    // reports just the state of the multi handle.
    while (CURLMsg* message = curl_multi_info_read(t.multi, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            result = message->data.result;
        }
    }
    const auto cancelled = [] {
        return std::make_exception_ptr(UrlError(UrlError::cancelled, "cancelled"));
    };
    // Must precede the result check: a handler that returns false makes libcurl report a write
    // error, which would otherwise come out as unknown.
    if (t.cancelled.load() || t.abortedByHandler) {
        return {t.response, cancelled()};
    }
    if (result != CURLE_OK) {
        std::string detail = t.errorText[0] != '\0' ? std::string(t.errorText.data())
                                                    : std::string(curl_easy_strerror(result));
        return {t.response, std::make_exception_ptr(UrlError(urlErrorCode(result), detail))};
    }
    // An empty body never triggers onBody, so the head is delivered here. After a body this does
    // nothing.
    if (!t.deliverHead()) {
        return {t.response, cancelled()};
    }
    return {t.response, nullptr};
}

} // namespace pelnor::speech
