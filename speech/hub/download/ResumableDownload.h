#pragma once

#include "hub/download/RemoteFile.h"
#include "hub/http/HubRequest.h"
#include "hub/http/HubResponse.h"
#include "hub/http/HubSession.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace pelnor::speech::DownloadUtils {

// Byte progress of one file: bytes written so far (resumed bytes included) and the expected
// total (-1 when unknown).
using ByteProgress = std::function<void(std::int64_t bytesWritten, std::int64_t expectedTotal)>;

// One attempt at one file of a repository into `partial`, resuming from the bytes already
// there when the side file (`validator`) holds the validator that started it. The body goes
// straight to disk; a transfer that writes less than minStallBytes in a stall window of the
// hub's clock is cancelled. Returns `partial` once it is complete, has passed the file check
// and is synced to disk; the caller moves it into place. Runs on the calling thread; the
// current cancellation stops it.
//
// Throws DownloadError::networkDisabled when offline; stalled; rateLimited (inside a
// RetryAfterHint when the server gave a wait) for 429 and 503; invalidArtifact for 416, for a
// resume at the wrong byte and for a file that fails the check (both files removed); a file
// system error for a complete file that cannot be synced (both files removed);
// downloadFailed for any other non-2xx status; a write failure, a transport failure or a
// cancellation as they came. Except where said, the partial and side files stay for the next
// attempt.
std::filesystem::path resumableDownload(int attempt, const std::string& path, HubRequest request,
                                        const std::filesystem::path& partial,
                                        const std::filesystem::path& validator,
                                        std::int64_t expectedSize, std::int64_t minStallBytes,
                                        double stallWindow, const HubSession& session,
                                        const ByteProgress& onProgress);

// resumableDownload() of a listed file, checked against the listing's content id when it has
// one, with a digest taken as the bytes arrive (the bytes an earlier attempt left included),
// so that the check costs no second pass over a fresh download. Throws what
// resumableDownload() throws, and invalidArtifact "content digest mismatch" (the partial file
// removed, so that the next attempt starts over) for content that is not the listed one.
std::filesystem::path checkedDownload(int attempt, const RemoteFile& file, HubRequest request,
                                      const std::filesystem::path& partial,
                                      const std::filesystem::path& validator,
                                      std::int64_t minStallBytes, double stallWindow,
                                      const HubSession& session, const ByteProgress& onProgress);

// Keeps the side file in step with a response: a complete 2xx answer's validator is written
// (or the side file removed when it has none); 206 and other answers change nothing.
void persistValidator(const HubResponse& response, const std::filesystem::path& validator);

} // namespace pelnor::speech::DownloadUtils
