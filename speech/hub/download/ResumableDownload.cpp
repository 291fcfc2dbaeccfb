/*
 * Fetches one file into a partial file that a later attempt can continue. A side file holds the
 * validator of the response the bytes came from; it and the partial file's size decide whether to
 * resume, start again or accept the bytes without a request. The result is checked, synced to disk
 * and, in checkedDownload(), compared with the listing's digest. Failures that make the bytes
 * useless remove the partial file; others leave it for the next attempt.
 */
#include "hub/download/ResumableDownload.h"

#include "hub/common/CancellationError.h"
#include "hub/common/CurrentCancellation.h"
#include "hub/download/DownloadError.h"
#include "hub/download/DownloadLogger.h"
#include "hub/download/ModelCache.h"
#include "hub/download/StreamDigest.h"
#include "hub/download/StreamingDownloadDelegate.h"
#include "hub/http/HttpStatusError.h"
#include "hub/http/HubHttp.h"
#include "hub/http/ModelHub.h"
#include "hub/http/RetryAfterHint.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

namespace pelnor::speech::DownloadUtils {

namespace fs = std::filesystem;

namespace {

// Three results that download() tells apart: none when the file cannot be opened, an empty string
// when it holds only white space, otherwise the trimmed text.
std::optional<std::string> readValidator(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    auto last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

// Puts a complete file's bytes on disk before it is handed back as complete, so that a crash
// after the caller moves it into place cannot leave a short model there. A file that cannot be
// synced is removed with its side file: its bytes on disk are no longer known.
void syncComplete(const fs::path& partial) {
    const int file = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool synced = file >= 0 && ::fsync(file) == 0;
    // Saved at once, because close() may overwrite errno.
    const int error = errno;
    if (file >= 0) {
        ::close(file);
    }
    if (!synced) {
        removePartialFile(partial);
        throw fs::filesystem_error("cannot sync the downloaded file", partial,
                                   std::error_code(error, std::generic_category()));
    }
}

// One request through a fresh delegate; the response once the body is in.
HubResponse streamDownload(const HubRequest& request, const fs::path& to, std::int64_t resumeOffset,
                           const std::string& path, std::int64_t minStallBytes, double stallWindow,
                           const HubSession& session, const ByteProgress& onProgress,
                           const fs::path& validator,
                           const std::function<StreamDigest()>& startDigest,
                           std::optional<std::string>& digestHex) {
    auto delegate = std::make_shared<StreamingDownloadDelegate>(StreamingDownloadDelegate::Settings{
        .destination = to,
        .resumeOffset = resumeOffset,
        .path = path,
        .minStallBytes = minStallBytes,
        .stallWindow = stallWindow,
        .onProgress = onProgress,
        .onResponse = [validator](const HubResponse& r) { persistValidator(r, validator); },
        .clock = ModelHub::clock(),
        .startDigest = startDigest});
    auto transfer = std::make_shared<HubTransfer>(session, request);
    // The callback shares ownership of the delegate, and it is registered before the transfer
    // starts. A cancellation can therefore arrive before there is a transfer to stop; attach()
    // then returns false and no request is run.
    CancellationToken::Registration registration(currentCancellation(),
                                                 [delegate] { delegate->cancel(); });
    if (!delegate->attach(transfer)) {
        throw CancellationError();
    }
    auto outcome = transfer->run(
        [&](const HubResponse& response) { return delegate->didReceiveResponse(response); },
        [&](std::string_view chunk) { return delegate->didReceiveData(chunk); });
    HubResponse response = delegate->didComplete(outcome);
    // Reached only when didComplete() has not thrown, so a failed transfer leaves the caller's
    // digest as it was.
    digestHex = delegate->digestHex();
    return response;
}

// resumableDownload(), with the digest of the finished file in `digestHex` when `startDigest`
// is given.
fs::path download(int attempt, const std::string& path, HubRequest request, const fs::path& partial,
                  const fs::path& validator, std::int64_t expectedSize, std::int64_t minStallBytes,
                  double stallWindow, const HubSession& session, const ByteProgress& onProgress,
                  const std::function<StreamDigest()>& startDigest,
                  std::optional<std::string>& digestHex);

} // namespace

void persistValidator(const HubResponse& response, const fs::path& validator) {
    // A 206 continues the content already described by the stored validator, and an error response
    // describes other content, so neither may replace it.
    if (response.statusCode == 206 || response.statusCode < 200 || response.statusCode > 299) {
        return;
    }
    std::error_code ignored;
    auto value = resumeValidator(response);
    if (!value) {
        // The old validator belongs to earlier content. Without a side file the next attempt
        // discards the partial file instead of resuming it.
        fs::remove(validator, ignored);
        return;
    }
    std::random_device random;
    // Written under another name and renamed, so a reader finds the old validator or the new one,
    // not a half-written one. Failures are swallowed: they cost at most the ability to resume.
    fs::path temporary = fs::path(validator.native() + ".tmp-" + std::to_string(random()));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << *value;
        if (!out) {
            fs::remove(temporary, ignored);
            return;
        }
    }
    fs::rename(temporary, validator, ignored);
    if (ignored) {
        fs::remove(temporary, ignored);
    }
}

fs::path resumableDownload(int attempt, const std::string& path, HubRequest request,
                           const fs::path& partial, const fs::path& validator,
                           std::int64_t expectedSize, std::int64_t minStallBytes,
                           double stallWindow, const HubSession& session,
                           const ByteProgress& onProgress) {
    std::optional<std::string> unused;
    return download(attempt, path, std::move(request), partial, validator, expectedSize,
                    minStallBytes, stallWindow, session, onProgress, {}, unused);
}

fs::path checkedDownload(int attempt, const RemoteFile& file, HubRequest request,
                         const fs::path& partial, const fs::path& validator,
                         std::int64_t minStallBytes, double stallWindow, const HubSession& session,
                         const ByteProgress& onProgress) {
    std::function<StreamDigest()> startDigest;
    if (file.contentID) {
        if (file.contentID->kind == RemoteFile::ContentID::Kind::lfsSHA256) {
            // Without a size the blob header cannot be formed in advance, so no running digest is
            // kept and the finished file is hashed afterwards.
            startDigest = &StreamDigest::sha256;
        } else if (file.size >= 0) {
            // The blob's header carries the size, known here from the listing.
            startDigest = [size = static_cast<std::uint64_t>(file.size)] {
                return StreamDigest::gitBlobSha1(size);
            };
        }
    }
    std::optional<std::string> actual;
    fs::path complete =
        download(attempt, file.path, std::move(request), partial, validator, file.size,
                 minStallBytes, stallWindow, session, onProgress, startDigest, actual);
    if (!file.contentID) {
        return complete;
    }
    if (!actual) {
        // Nothing was received (the file was complete already) or no digest could be kept.
        const bool sha1 = file.contentID->kind == RemoteFile::ContentID::Kind::gitBlobSHA1;
        actual = sha1 ? gitBlobSHA1Hex(complete) : sha256Hex(complete);
    }
    std::string expected = file.contentID->value;
    // Only the listing's digest is folded to lower case, so the computed one must already be lower
    // case.
    std::ranges::transform(expected, expected.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (*actual != expected) {
        // The bytes are complete but wrong; if they stayed, a later attempt would accept or extend
        // them.
        removePartialFile(complete);
        throw DownloadError::invalidArtifact(file.path, "content digest mismatch");
    }
    return complete;
}

namespace {

fs::path download(int attempt, const std::string& path, HubRequest request, const fs::path& partial,
                  const fs::path& validator, std::int64_t expectedSize, std::int64_t minStallBytes,
                  double stallWindow, const HubSession& session, const ByteProgress& onProgress,
                  const std::function<StreamDigest()>& startDigest,
                  std::optional<std::string>& digestHex) {
    if (ModelHub::offlineMode()) {
        throw DownloadError::networkDisabled("download(" + path + ")");
    }
    std::int64_t size = fileSize(partial);
    std::int64_t start = 0;
    auto stored = readValidator(validator);
    // Bytes without a usable validator cannot be tied to a remote version, so they are dropped and
    // the download starts at 0. A partial file below one byte has nothing to resume and is fetched
    // whole as well.
    if (!stored) {
        if (size >= 1) {
            removePartialFile(partial);
        }
    } else if (size < 1) {
        start = 0;
    } else if (stored->empty()) {
        removePartialFile(partial);
    } else if (expectedSize < 1 || size < expectedSize) {
        // With 400 of 1000 bytes present this asks for "bytes=400-". If-Range makes the server
        // send the whole file with status 200 when the content has changed, so old and new bytes
        // are not joined.
        request.setHeader("Range", "bytes=" + std::to_string(size) + "-");
        request.setHeader("If-Range", *stored);
        logger().info("Resuming " + path + " from byte " + std::to_string(size) + " (attempt " +
                      std::to_string(attempt) + ")");
        start = size;
    } else {
        // The partial file already has the expected size or more, as after a stop between the last
        // byte and the rename. If it passes, no request is made and no digest is set, so
        // checkedDownload() hashes the file. If validation fails, it is removed and the code below
        // fetches everything from byte 0.
        try {
            validateDownloadedFile(partial, nullptr, path, expectedSize);
            syncComplete(partial);
            std::error_code ignored;
            fs::remove(validator, ignored);
            return partial;
        } catch (const DownloadError&) {
            removePartialFile(partial);
        }
    }

    HubResponse response = streamDownload(request, partial, start, path, minStallBytes, stallWindow,
                                          session, onProgress, validator, startDigest, digestHex);
    const int status = response.statusCode;
    // The partial file is not removed here, so the retry can resume. A wait time given by the
    // server travels with the error inside RetryAfterHint.
    if (status == 429 || status == 503) {
        auto limited =
            DownloadError::rateLimited(status, "Rate limited while downloading " + path +
                                                   " (HTTP " + std::to_string(status) + ")");
        if (auto wait = retryAfter(response, ModelHub::clock()->now())) {
            throw RetryAfterHint(std::make_exception_ptr(limited), *wait);
        }
        throw limited;
    }
    if (status == 416) {
        // The server cannot serve the range asked for; with the partial file gone, the next
        // attempt sends no Range header.
        removePartialFile(partial);
        throw DownloadError::invalidArtifact(path, "server rejected resume range (416)");
    }
    if (status < 200 || status > 299) {
        throw DownloadError::downloadFailed(path, std::make_exception_ptr(HttpStatusError(status)));
    }
    try {
        validateDownloadedFile(partial, &response, path, expectedSize);
    } catch (const DownloadError&) {
        removePartialFile(partial);
        throw;
    }
    // Synced before the validator goes. After a crash between the two steps, a file of known size
    // is still recognised as complete, whereas one without its validator would be thrown away.
    syncComplete(partial);
    std::error_code ignored;
    fs::remove(validator, ignored);
    return partial;
}

} // namespace

} // namespace pelnor::speech::DownloadUtils
