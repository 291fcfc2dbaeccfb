#pragma once

#include "hub/http/HubRequest.h"
#include "hub/http/HubResponse.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelnor::speech::DownloadUtils {

// The rules every request to the model hub and every file that comes back follow. Stateless;
// safe from any thread.

// The hub token: "HF_TOKEN", else "HUGGING_FACE_HUB_TOKEN", else "HUGGINGFACEHUB_API_TOKEN",
// read afresh on every call and used unchanged (an empty value counts); none when unset.
std::optional<std::string> hubToken();

// A GET request with `timeout` seconds. It carries "Authorization: Bearer <token>" only when
// a token is set and the URL has the origin of the hub's base address: the token never goes
// to another host, whatever a listing or a caller names. Throws DownloadError::insecureToken,
// sending nothing, when that origin is plain http and its host is neither this machine nor
// the local network, by the rule the language-model client keeps its key by.
HubRequest authorizedRequest(const Url& url, double timeout);

// True when the body's first 512 bytes, decoded (invalid sequences replaced), lowercased and
// trimmed, begin with "<!doctype html", "<html" or "<?xml".
bool looksLikeHTML(std::string_view body);

// Throws DownloadError::htmlErrorResponse (naming `name`) when a body that should be JSON
// begins with "<" or looks like HTML; the snippet is its first 100 characters.
void ensureJSONResponse(std::string_view body, const std::string& name);

// Throws DownloadError::invalidArtifact when a finished download must not be cached: served
// as text/html, empty, starting like HTML, or not `expectedSize` bytes (when above 0).
void validateDownloadedFile(const std::filesystem::path& file, const HubResponse* response,
                            const std::string& name, std::int64_t expectedSize);

// A file's size in bytes; 0 when it cannot be read.
std::int64_t fileSize(const std::filesystem::path& file);

// The side file that keeps a partial download's validator: `partial` with ".etag" appended.
std::filesystem::path validatorFile(const std::filesystem::path& partial);

// Removes a partial download and its side file; never fails.
void removePartialFile(const std::filesystem::path& partial);

// The strong "ETag" of a response, else its "Last-Modified", else none.
std::optional<std::string> resumeValidator(const HubResponse& response);

// Where writing starts and how long the whole file is, by the response rule: a 206 continues
// at `resumeOffset`, any other answer starts at 0; the total is the last number of
// "Content-Range", else the start plus the content length, else -1.
struct ResponseStart {
    std::int64_t offset = 0;
    std::int64_t expectedTotal = -1;
};
ResponseStart responseStart(const HubResponse& response, std::int64_t resumeOffset);

// The first byte of a "Content-Range: bytes S-E/T" header, or none.
std::optional<std::int64_t> contentRangeStart(const HubResponse& response);

// The wait "Retry-After" asks for, in seconds from `now` (a number as strtod reads it in the
// C locale, or an HTTP date); never negative; none without a readable header.
std::optional<double> retryAfter(const HubResponse& response, double now);

} // namespace pelnor::speech::DownloadUtils
