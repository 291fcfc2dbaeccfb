#pragma once

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelnor::speech {

// The error of every model-hub download. what() is the description of its case.
class DownloadError : public std::runtime_error {
public:
    enum class Kind {
        rateLimited,       // statusCode, message: the hub answered 429 or 503
        downloadFailed,    // path, underlying: a non-2xx answer other than 429, 503 and 416
        modelNotFound,     // path
        htmlErrorResponse, // path, snippet: an HTML page where JSON was expected
        invalidArtifact,   // path, reason: a downloaded file failed a content check
        stalled,           // path, window: the stall watchdog cancelled a transfer
        networkDisabled,   // operation: offline mode blocked a network operation
        modelMissing,      // repo, missing: offline, and required files are not cached
        invalidResponse,   // an answer that cannot be used
        insecureToken,     // host: the token would go over plain http to a remote hub
    };

    static DownloadError rateLimited(int statusCode, std::string message);
    static DownloadError downloadFailed(std::string path, std::exception_ptr underlying);
    static DownloadError modelNotFound(std::string path);
    static DownloadError htmlErrorResponse(std::string path, std::string snippet);
    static DownloadError invalidArtifact(std::string path, std::string reason);
    static DownloadError stalled(std::string path, double window);
    static DownloadError networkDisabled(std::string operation);
    static DownloadError modelMissing(std::string repo, std::vector<std::string> missing);
    static DownloadError invalidResponse();
    static DownloadError insecureToken(std::string host);

    Kind kind() const { return kind_; }
    int statusCode() const { return statusCode_; }
    const std::string& message() const { return message_; }
    const std::string& path() const { return path_; }
    const std::exception_ptr& underlying() const { return underlying_; }
    const std::string& snippet() const { return snippet_; }
    const std::string& reason() const { return reason_; }
    double window() const { return window_; }
    const std::string& operation() const { return operation_; }
    const std::string& repo() const { return repo_; }
    const std::vector<std::string>& missing() const { return missing_; }
    const std::string& host() const { return host_; }

private:
    DownloadError(Kind kind, std::string description);

    Kind kind_;
    int statusCode_ = 0;
    std::string message_, path_, snippet_, reason_, operation_, repo_, host_;
    std::exception_ptr underlying_;
    double window_ = 0;
    std::vector<std::string> missing_;
};

} // namespace pelnor::speech
