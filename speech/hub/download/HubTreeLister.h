#pragma once

#include "hub/download/RemoteFile.h"
#include "hub/download/RepoPathFilters.h"
#include "hub/http/HubResponse.h"
#include "hub/http/HubSession.h"

#include <optional>
#include <string>
#include <vector>

namespace pelnor::speech {

// Lists the files of a repository folder on the model hub at a revision: one folder at a
// time through the tree API ("/api/models/<repo>/tree/<revision>[/<path>]"), following the
// pages named in "Link" headers and descending into the folders the include test wants.
// Runs on the caller's thread, one request at a time; keeps no state between calls.
namespace HubTreeLister {

// The files in depth-first listing order. Throws DownloadError::networkDisabled when
// offline, ModelRegistry::Error for an address that cannot be built, the session's errors,
// DownloadError::rateLimited for 429 and 503, DownloadError::htmlErrorResponse for an HTML
// page, the JSON parser's error for a body that is not JSON, DownloadError::invalidResponse
// for JSON that is not an array of objects or for folders nested deeper than 64 levels.
// A page address seen before ends the listing with a warning and what was gathered.
std::vector<RemoteFile> listTree(const std::string& repo, const std::string& revision,
                                 const std::string& path, const HubSession& session,
                                 const IncludeTest& include);

// The entry of the file `fileName` in the repository's top folder. Throws
// DownloadError::modelNotFound("<repo>/<fileName>") when the listing does not hold it, and
// listTree's errors.
RemoteFile rootFile(const std::string& repo, const std::string& revision,
                    const std::string& fileName, const HubSession& session);

// The body and head of one page, with the hub token when the page is on the hub.
std::pair<std::string, HubResponse> fetchPage(const Url& url, const HubSession& session);

// The target of the first "Link" entry whose rel holds "next", or none.
std::optional<Url> nextPageURL(const HubResponse& response);

} // namespace HubTreeLister

} // namespace pelnor::speech
