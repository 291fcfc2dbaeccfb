#pragma once

#include "hub/common/AppLogger.h"
#include "hub/common/CurrentCancellation.h"
#include "hub/common/SpeechError.h"
#include "hub/http/ModelHub.h"
#include "hub/http/RetryAfterHint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <format>
#include <stdexcept>
#include <string>

namespace pelnor::speech {

// Which failures of the model hub are worth another attempt.
namespace RetryPolicy {

// True for transport failures that may pass (timed out, cannot find or connect to the host,
// connection lost, DNS failure, resource unavailable, not connected, TLS failure), for
// DownloadError::rateLimited, stalled and invalidArtifact, and for downloadFailed with an
// HTTP status from 500 to 599. False for everything else, a RetryAfterHint included.
bool isTransient(const std::exception_ptr& error);

} // namespace RetryPolicy

// The same test under the name the download code uses.
bool isTransientDownloadError(const std::exception_ptr& error);

// True for a cancellation: CancellationError, a transport error with the code "cancelled",
// or either reached through nested errors (a chain that loops back ends the walk).
bool isCancellationError(const std::exception_ptr& error);

namespace DownloadUtils {

// The wait before the next attempt: minBackoff × 2^(attempt − 1), or the server's wait
// (capped at 30 s) when that is longer; kept inside what a nanosecond count can hold.
double retryDelay(int attempt, double minBackoff, double serverDelay);

// Runs `operation(attempt)` up to maxAttempts times (attempt from 1). A transient failure
// waits retryDelay() on the hub's clock, with a warning through `logger`, and tries again; the
// last failure, or one that is not transient, is thrown (a RetryAfterHint as its underlying
// error). A cancellation during the wait is thrown at once. Throws std::invalid_argument for
// maxAttempts below 1.
template <class F>
auto withRetries(const std::string& description, int maxAttempts, double minBackoff,
                 const AppLogger& logger, F&& operation) -> decltype(operation(1)) {
    if (maxAttempts < 1) {
        throw std::invalid_argument("withRetries needs at least one attempt");
    }
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr effective;
        double serverDelay = 0;
        try {
            return operation(attempt);
        } catch (const RetryAfterHint& hint) {
            effective = hint.underlying();
            serverDelay = hint.retryAfter();
        } catch (...) {
            effective = std::current_exception();
        }
        if (attempt >= maxAttempts || !RetryPolicy::isTransient(effective)) {
            std::rethrow_exception(effective);
        }
        double backoff = minBackoff * std::pow(2.0, attempt - 1);
        double server = std::min(serverDelay, 30.0);
        double delay = retryDelay(attempt, minBackoff, serverDelay);
        logger.warning(std::format("Download attempt {} for {} failed: {}. Retrying in {:.1f}s{}.",
                                   attempt, description, localizedDescription(effective), delay,
                                   backoff < server ? " (server Retry-After)" : ""));
        cancellableSleep(*ModelHub::clock(), std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 std::chrono::duration<double>(delay)));
    }
}

} // namespace DownloadUtils

} // namespace pelnor::speech
