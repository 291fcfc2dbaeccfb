#pragma once

#include "hub/common/SpeechError.h"
#include "hub/http/HubRequest.h"
#include "hub/http/HubResponse.h"
#include "hub/http/HubSession.h"
#include "runtime/CancellationToken.h"
#include "runtime/Future.h"

#include <memory>
#include <string>
#include <utility>

namespace pelnor::speech {

namespace DownloadUtils {

// One attempt at a small file, body into memory, judged like a streamed download: throws
// networkDisabled ("fetchFile(<description>)") when offline, rateLimited (inside a
// RetryAfterHint when the server gave a wait) for 429 and 503, downloadFailed for other
// non-2xx answers, and invalidArtifact for an HTML content type, an empty body or a body that
// starts like HTML. Transport failures come as they are.
std::string fetchFileAttempt(const std::string& description, const HubSession& session,
                             const HubRequest& request);

// The body of `url` (1800 s timeout, the hub token on the hub's origin) through the shared
// session, with retries of transient failures; the last failure is thrown.
std::string fetchFile(const Url& url, const std::string& description, int maxAttempts,
                      double minBackoff);

} // namespace DownloadUtils

namespace ModelHub {

// fetchFile on the blocking pool.
Future<std::string, SpeechError> fetchFile(Url url, std::string description, int maxAttempts,
                                           double minBackoff,
                                           std::shared_ptr<CancellationToken> cancellation = {});

// One authorised GET through the shared session, body and head as they come: no status
// check, no retry. Throws networkDisabled ("fetchWithAuth(<url>)") when offline.
std::pair<std::string, HubResponse> fetchWithAuthNow(const Url& url);
Future<std::pair<std::string, HubResponse>, SpeechError>
fetchWithAuth(Url url, std::shared_ptr<CancellationToken> cancellation = {});

} // namespace ModelHub

} // namespace pelnor::speech
