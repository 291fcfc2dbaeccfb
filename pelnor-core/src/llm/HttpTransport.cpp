/*
 * Runs blocking POSTs on pooled curl handles. A request first makes sure libcurl is loaded, then
 * takes an idle handle or a new one, sets its options, performs the transfer and gives the handle
 * back. Body blocks reach the caller through on_write, which finds the call's state in a Transfer
 * on the caller's stack; post() is the streamed form with a handler that collects the bytes. DNS
 * answers and TLS sessions sit in a share object common to the handles.
 */
#include "llm/HttpTransport.h"

#include "llm/CurlLibrary.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <vector>

namespace pelnor::llm {

namespace {

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

struct SlistCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistCleanup>;

// Idle handles kept for their open connections; more requests at once simply open more.
constexpr std::size_t kIdleHandles = 16;

// 0.0002 s would be cut to 0 ms, which libcurl takes as no time-out at all; the lower bound makes
// it 1 ms.
long milliseconds(double secs) {
    // The callers raise time-outs to at least 1 s; this only keeps huge ones in range.
    double ms = std::clamp(secs * 1000.0, 1.0, static_cast<double>(INT_MAX));
    return static_cast<long>(ms);
}

HttpFailure failure_of(CURLcode code, const char* errorText) {
    HttpFailure failure;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        failure.kind = HttpFailure::Kind::Timeout;
        break;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        failure.kind = HttpFailure::Kind::Connect;
        break;
    case CURLE_SEND_ERROR:
        failure.kind = HttpFailure::Kind::Send;
        break;
    default:
        failure.kind = HttpFailure::Kind::Other;
        break;
    }
    // The buffer holds the more exact text when libcurl wrote one; the code's general description
    // stands in when it is still empty.
    failure.text = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
    return failure;
}

// The state of one running transfer. It lives in post_streamed()'s frame, which outlasts the
// transfer because curl_easy_perform blocks.
struct Transfer {
    CURL* easy = nullptr;
    const HttpTransport::BodyHandler* onBody = nullptr;
    long status = 0;
    bool stopped = false;
    std::exception_ptr failure;
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // Nothing may be thrown through libcurl's C frames.
    try {
        // The status is known once body bytes arrive, so it is looked up at the first block and
        // kept for the later ones.
        if (transfer.status == 0) {
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
        }
        if (!(*transfer.onBody)(transfer.status, std::string_view(data, bytes))) {
            // CURL_WRITEFUNC_ERROR makes the transfer end as a write error; this flag lets
            // post_streamed() tell a wanted stop from a real one.
            transfer.stopped = true;
            return CURL_WRITEFUNC_ERROR;
        }
    } catch (...) {
        transfer.failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

} // namespace

struct HttpTransport::Handles {
    CURLSH* share = nullptr;
    // One mutex for each kind of shared data; libcurl names the kind in its lock callbacks, and it
    // serves as the index.
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];
    std::mutex idleMutex;
    std::vector<Easy> idle;

    Handles() {
        share = curl_share_init();
        if (share == nullptr) {
            throw std::bad_alloc();
        }
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Handles::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Handles::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }

    // The idle handles go first, because libcurl does not free a share that handles still use.
    ~Handles() {
        idle.clear();
        curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Handles*>(user)->shareLocks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Handles*>(user)->shareLocks[data].unlock();
    }

    Easy take() {
        {
            std::lock_guard guard(idleMutex);
            if (!idle.empty()) {
                Easy easy = std::move(idle.back());
                idle.pop_back();
                // Clears the options of the last request, its pointers to a finished frame
                // included, but keeps the handle's open connections.
                curl_easy_reset(easy.get());
                return easy;
            }
        }
        Easy easy(curl_easy_init());
        if (!easy) {
            throw std::bad_alloc();
        }
        return easy;
    }

    // With the pool full, the handle is closed on return, and its connections with it.
    void give(Easy easy) {
        std::lock_guard guard(idleMutex);
        if (idle.size() < kIdleHandles) {
            idle.push_back(std::move(easy));
        }
    }
};

HttpTransport::HttpTransport(std::chrono::milliseconds connectTimeout)
    : connectTimeout_(connectTimeout) {}

HttpTransport::Handles& HttpTransport::handles() const {
    // If making the handles throws, call_once leaves the flag unset, and the next request tries
    // again.
    std::call_once(handlesMade_, [this] { handles_ = std::make_unique<Handles>(); });
    return *handles_;
}

HttpTransport::~HttpTransport() = default;

std::expected<HttpResponse, HttpFailure> HttpTransport::post(const HttpRequest& request) const {
    HttpResponse response;
    BodyHandler collect = [&](long, std::string_view bytes) {
        response.body.append(bytes);
        return true;
    };
    auto status = post_streamed(request, collect);
    if (!status) {
        return std::unexpected(status.error());
    }
    response.status = *status;
    return response;
}

std::expected<long, HttpFailure> HttpTransport::post_streamed(const HttpRequest& request,
                                                              const BodyHandler& onBody) const {
    // This has to come before handles(), whose constructor already calls libcurl.
    if (auto missing = CurlLibrary::open()) {
        return std::unexpected(
            HttpFailure{HttpFailure::Kind::Other, "the HTTP client cannot be loaded: " + *missing});
    }
    Handles& handles = this->handles();
    Easy easy = handles.take();
    CURL* handle = easy.get();

    Slist headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    // No "Expect: 100-continue" pause before large bodies.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    if (!headers) {
        throw std::bad_alloc();
    }

    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer{.easy = handle, .onBody = &onBody};
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl does not copy these bytes; the caller's request holds them until the transfer is
    // over. The explicit size below lets a body contain NUL bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, milliseconds(request.timeoutSecs));
    // Keeps libcurl from using signals for time-outs, which would not work with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_SHARE, handles.share);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(handle);
    // The handle keeps pointers to this frame's buffers; drop them before it goes back.
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    // Read while the handle is still ours; after give() another thread may take and reset it.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    handles.give(std::move(easy));

    // An exception from the handler also shows up as a write error, so it is rethrown before the
    // code is judged.
    if (transfer.failure) {
        std::rethrow_exception(transfer.failure);
    }
    // A handler that returned false after a 200 gives 200 here, not a failure.
    if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && transfer.stopped)) {
        return std::unexpected(failure_of(code, errorText));
    }
    return status;
}

} // namespace pelnor::llm
