/*
 * Builds the download errors, one factory for each case. A factory first composes the full
 * description, which becomes what(), and then stores the raw parts so that callers can inspect
 * them without parsing text. Fields that don't belong to the case keep their defaults, so kind()
 * tells which accessors are meaningful.
 */
#include "hub/download/DownloadError.h"

#include "hub/common/SpeechError.h"

#include <cmath>

namespace pelnor::speech {

DownloadError::DownloadError(Kind kind, std::string description)
    : std::runtime_error(std::move(description)), kind_(kind) {}

DownloadError DownloadError::rateLimited(int statusCode, std::string message) {
    DownloadError e(Kind::rateLimited, "Rate limit of the model hub reached: " + message);
    e.statusCode_ = statusCode;
    // The argument is moved only after the description has been built from it; the other factories
    // keep the same order.
    e.message_ = std::move(message);
    return e;
}

// The text of the underlying error is copied into the description, while the exception itself is
// kept so that a caller can rethrow or examine it.
DownloadError DownloadError::downloadFailed(std::string path, std::exception_ptr underlying) {
    DownloadError e(Kind::downloadFailed,
                    "Failed to download " + path + ": " + localizedDescription(underlying));
    e.path_ = std::move(path);
    e.underlying_ = std::move(underlying);
    return e;
}

DownloadError DownloadError::modelNotFound(std::string path) {
    DownloadError e(Kind::modelNotFound, "Model file not found: " + path);
    e.path_ = std::move(path);
    return e;
}

DownloadError DownloadError::htmlErrorResponse(std::string path, std::string snippet) {
    DownloadError e(Kind::htmlErrorResponse, "The model hub returned HTML instead of JSON for " +
                                                 path +
                                                 " (rate limit or server issue): " + snippet);
    e.path_ = std::move(path);
    e.snippet_ = std::move(snippet);
    return e;
}

DownloadError DownloadError::invalidArtifact(std::string path, std::string reason) {
    DownloadError e(Kind::invalidArtifact, "Downloaded artifact for " + path + " is invalid (" +
                                               reason + "); refusing to cache it.");
    e.path_ = std::move(path);
    e.reason_ = std::move(reason);
    return e;
}

// A window of 120.9 is described as "120s", but window() still returns 120.9. An infinite or NaN
// window is described as "0s", because converting such a value to an integer is undefined.
DownloadError DownloadError::stalled(std::string path, double window) {
    // Whole seconds, the fraction dropped.
    long long seconds = std::isfinite(window) ? static_cast<long long>(window) : 0;
    DownloadError e(Kind::stalled, "Download of " + path + " stalled (no meaningful progress for " +
                                       std::to_string(seconds) + "s); cancelled for retry.");
    e.path_ = std::move(path);
    e.window_ = window;
    return e;
}

DownloadError DownloadError::insecureToken(std::string host) {
    DownloadError e(Kind::insecureToken, "Hub token not sent over plain http to the remote host " +
                                             host + "; use https");
    e.host_ = std::move(host);
    return e;
}

DownloadError DownloadError::networkDisabled(std::string operation) {
    DownloadError e(Kind::networkDisabled, "Sonvera offline mode: " + operation + " blocked");
    e.operation_ = std::move(operation);
    return e;
}

// Two missing names "a" and "b" are described as "a, b". An empty list is accepted and leaves
// nothing after the colon.
DownloadError DownloadError::modelMissing(std::string repo, std::vector<std::string> missing) {
    std::string joined;
    for (const auto& name : missing) {
        if (!joined.empty()) {
            joined += ", ";
        }
        joined += name;
    }
    DownloadError e(Kind::modelMissing,
                    "Sonvera offline mode: required models missing for " + repo + ": " + joined);
    e.repo_ = std::move(repo);
    e.missing_ = std::move(missing);
    return e;
}

DownloadError DownloadError::invalidResponse() {
    return DownloadError(Kind::invalidResponse, "Received an invalid response from the model hub.");
}

} // namespace pelnor::speech
