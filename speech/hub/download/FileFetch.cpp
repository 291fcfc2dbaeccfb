/*
 * Fetches small files and raw hub answers into memory. The blocking fetchFile wraps single
 * attempts in the retry helper, and an attempt signals each unusable answer by throwing, which is
 * what the helper acts on. The ModelHub functions move the same work to the blocking pool, while
 * fetchWithAuth skips retries and content checks altogether.
 */
#include "hub/download/FileFetch.h"

#include "hub/common/HubTask.h"
#include "hub/download/DownloadError.h"
#include "hub/download/DownloadLogger.h"
#include "hub/http/HttpStatusError.h"
#include "hub/http/HubHttp.h"
#include "hub/http/ModelHub.h"
#include "hub/http/RetryPolicy.h"

namespace pelnor::speech {

std::string DownloadUtils::fetchFileAttempt(const std::string& description,
                                            const HubSession& session, const HubRequest& request) {
    // Checked again on each attempt, so switching to offline mode between retries stops the next
    // request.
    if (ModelHub::offlineMode()) {
        throw DownloadError::networkDisabled("fetchFile(" + description + ")");
    }
    auto [body, response] = session.data(request);
    const int status = response.statusCode;
    if (status == 429 || status == 503) {
        auto limited =
            DownloadError::rateLimited(status, "Rate limited while fetching " + description +
                                                   " (HTTP " + std::to_string(status) + ")");
        // The wait is worked out against the hub's replaceable clock. The hint carries the
        // rate-limit error inside it, so the cause isn't lost when a wait is known.
        if (auto wait = retryAfter(response, ModelHub::clock()->now())) {
            throw RetryAfterHint(std::make_exception_ptr(limited), *wait);
        }
        throw limited;
    }
    if (status < 200 || status > 299) {
        throw DownloadError::downloadFailed(description,
                                            std::make_exception_ptr(HttpStatusError(status)));
    }
    // A 2xx answer can still be an error or login page, so the header is checked first and the
    // body after it. A missing Content-Type is accepted. Lowercasing makes "Text/HTML;
    // charset=utf-8" match too.
    if (auto type = response.header("Content-Type")) {
        std::string lowered = *type;
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        if (lowered.find("text/html") != std::string::npos) {
            throw DownloadError::invalidArtifact(description,
                                                 "server returned Content-Type: " + lowered);
        }
    }
    // An empty body is an error here, so this function can't fetch a file that is legitimately
    // empty.
    if (body.empty()) {
        throw DownloadError::invalidArtifact(description, "empty file");
    }
    if (looksLikeHTML(body)) {
        throw DownloadError::invalidArtifact(description, "response body begins with HTML markup");
    }
    return body;
}

std::string DownloadUtils::fetchFile(const Url& url, const std::string& description,
                                     int maxAttempts, double minBackoff) {
    std::string operation = "fetchFile(" + description + ")";
    if (ModelHub::offlineMode()) {
        throw DownloadError::networkDisabled(operation);
    }
    auto session = ModelHub::session();
    // All attempts share one session, but the request is built afresh for each. The attempt number
    // is not used.
    return withRetries(operation, maxAttempts, minBackoff, logger(), [&](int) {
        return fetchFileAttempt(description, *session, authorizedRequest(url, 1800));
    });
}

Future<std::string, SpeechError>
ModelHub::fetchFile(Url url, std::string description, int maxAttempts, double minBackoff,
                    std::shared_ptr<CancellationToken> cancellation) {
    // Captured by value, because the work may run after the caller's arguments are gone.
    return runBlocking(std::move(cancellation), [=] {
        return DownloadUtils::fetchFile(url, description, maxAttempts, minBackoff);
    });
}

// The caller must look at the status itself: a 404 page is returned just like a good answer.
std::pair<std::string, HubResponse> ModelHub::fetchWithAuthNow(const Url& url) {
    if (offlineMode()) {
        throw DownloadError::networkDisabled("fetchWithAuth(" + url.text + ")");
    }
    return session()->data(DownloadUtils::authorizedRequest(url, 1800));
}

Future<std::pair<std::string, HubResponse>, SpeechError>
ModelHub::fetchWithAuth(Url url, std::shared_ptr<CancellationToken> cancellation) {
    return runBlocking(std::move(cancellation), [url] { return fetchWithAuthNow(url); });
}

} // namespace pelnor::speech
