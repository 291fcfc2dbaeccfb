/*
 * Sorts captured exceptions into those worth retrying, cancellations and the rest, and computes
 * the wait between attempts. An exception_ptr reveals its type only when rethrown, so the tests
 * throw it again and let the catch clauses decide. The transient test looks at the error itself
 * and, for a failed download, one cause below it, while the cancellation test walks the whole
 * nested chain. Nothing here keeps state.
 */
#include "hub/http/RetryPolicy.h"

#include "hub/common/CancellationError.h"
#include "hub/download/DownloadError.h"
#include "hub/http/HttpStatusError.h"
#include "hub/http/UrlError.h"

#include <algorithm>
#include <vector>

namespace pelnor::speech {

namespace {

// The error nested inside `error`, if any.
std::exception_ptr nestedOf(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined, so the caller checks for null first. An error
    // without the std::nested_exception mixin ends in the second handler and yields null, which
    // ends the walk.
    try {
        std::rethrow_exception(error);
    } catch (const std::nested_exception& nested) {
        return nested.nested_ptr();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

bool RetryPolicy::isTransient(const std::exception_ptr& error) {
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const UrlError& e) {
        switch (e.code()) {
        case UrlError::timedOut:
        case UrlError::cannotFindHost:
        case UrlError::cannotConnectToHost:
        case UrlError::networkConnectionLost:
        case UrlError::dnsLookupFailed:
        case UrlError::resourceUnavailable:
        case UrlError::notConnectedToInternet:
        case UrlError::secureConnectionFailed:
            return true;
        default:
            return false;
        }
    } catch (const DownloadError& e) {
        switch (e.kind()) {
        case DownloadError::Kind::rateLimited:
        case DownloadError::Kind::stalled:
        case DownloadError::Kind::invalidArtifact:
            return true;
        case DownloadError::Kind::downloadFailed:
            // A failed download is judged by its cause: a 503 inside it is transient, a 404 is
            // not. With no cause, or one of another type, control falls through to false.
            try {
                if (e.underlying()) {
                    std::rethrow_exception(e.underlying());
                }
            } catch (const HttpStatusError& status) {
                return status.code() >= 500 && status.code() <= 599;
            } catch (...) {
            }
            return false;
        default:
            return false;
        }
    } catch (...) {
        return false;
    }
}

bool isTransientDownloadError(const std::exception_ptr& error) {
    return RetryPolicy::isTransient(error);
}

bool isCancellationError(const std::exception_ptr& error) {
    std::vector<std::exception_ptr> visited;
    // exception_ptr compares by identity, so meeting an object already visited means the chain
    // loops.
    for (std::exception_ptr current = error;
         current && std::ranges::find(visited, current) == visited.end();
         current = nestedOf(current)) {
        visited.push_back(current);
        try {
            std::rethrow_exception(current);
        } catch (const CancellationError&) {
            return true;
        } catch (const UrlError& e) {
            // A transport error with another code doesn't end the search; its nested error is
            // looked at next.
            if (e.code() == UrlError::cancelled) {
                return true;
            }
        } catch (...) {
        }
    }
    return false;
}

double DownloadUtils::retryDelay(int attempt, double minBackoff, double serverDelay) {
    // With minBackoff 2, attempt 3 gives 2 × 2^2 = 8 s. A server wait of 60 is capped to 30 and
    // wins, so the result is 30.
    double backoff = minBackoff * std::pow(2.0, attempt - 1);
    double server = std::min(serverDelay, 30.0);
    // 1e9 s is past any real wait and still far inside a 64-bit nanosecond count.
    double delay = std::max(backoff, server);
    // A large attempt number can overflow the power to infinity, which std::isfinite catches here
    // before the caller converts the delay to nanoseconds.
    if (!std::isfinite(delay) || delay > 1e9) {
        return 1e9;
    }
    return std::max(delay, 0.0);
}

} // namespace pelnor::speech
