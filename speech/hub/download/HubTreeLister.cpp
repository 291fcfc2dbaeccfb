/*
 * Lists the files of a hub repository by walking its folders depth first and following the page
 * links of each. Every folder is read page by page, entries are filtered by the caller's include
 * test, and accepted files are appended to one vector shared by the whole recursion. An error
 * thrown at any depth ends the listing without a partial result, whereas a repeated page link or a
 * stray folder is only logged. The page fetch and the Link header parser are separate steps that
 * the walk calls in turn.
 */
#include "hub/download/HubTreeLister.h"

#include "hub/common/AppLogger.h"
#include "hub/download/DownloadError.h"
#include "hub/http/HubHttp.h"
#include "hub/http/ModelHub.h"
#include "hub/http/ModelRegistry.h"

#include <nlohmann/json.hpp>

#include <set>

namespace pelnor::speech::HubTreeLister {

namespace {

// Generous bounds against a hub that nests or pages without end.
constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxPages = 10'000;

const AppLogger& logger() {
    static const AppLogger shared("HubTreeLister");
    return shared;
}

// Changes ASCII letters only, so the result doesn't depend on the locale.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The result is a view into `text`, which must outlive it. Text of blanks alone gives an empty
// view.
std::string_view trimSpaces(std::string_view text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// True when `entry` names a folder strictly below `folder`; listing anything else could go
// round in circles.
bool isBelow(const std::string& entry, const std::string& folder) {
    if (entry.empty()) {
        return false;
    }
    // The added slash keeps siblings out: below "a/b", "a/b/c" passes while "a/bc" and "a/b"
    // itself don't. At the root any named folder passes.
    return folder.empty() || entry.starts_with(folder + "/");
}

// Chooses the hash that identifies the file's content. For a file in LFS, the entry's own oid is
// the Git hash of the small pointer file, so it must not stand for the content: once "lfs" is
// present, an unusable value there gives none instead of falling back.
std::optional<RemoteFile::ContentID> contentID(const nlohmann::json& entry) {
    using Kind = RemoteFile::ContentID::Kind;
    if (auto lfs = entry.find("lfs"); lfs != entry.end()) {
        if (lfs->is_object()) {
            if (auto oid = lfs->find("oid"); oid != lfs->end() && oid->is_string()) {
                return RemoteFile::ContentID{Kind::lfsSHA256, oid->get<std::string>()};
            }
        }
        return std::nullopt;
    }
    if (auto oid = entry.find("oid"); oid != entry.end() && oid->is_string()) {
        return RemoteFile::ContentID{Kind::gitBlobSHA1, oid->get<std::string>()};
    }
    return std::nullopt;
}

void listFolder(const std::string& repo, const std::string& revision, const std::string& path,
                const HubSession& session, const IncludeTest& include, int depth,
                std::vector<RemoteFile>& files) {
    // The starting folder has depth 0, so depth 64 is still listed and 65 fails the whole listing.
    if (depth > kMaxDepth) {
        throw DownloadError::invalidResponse();
    }
    std::string suffix = "tree/" + revision + (path.empty() ? "" : "/" + path);
    std::optional<Url> next = ModelRegistry::apiModels(repo, suffix);
    // The set belongs to this one folder, so the page limit applies to each folder separately.
    std::set<std::string> requested;
    const std::string folderName = path.empty() ? "repo root" : path;
    while (next) {
        // A link back to an earlier page would loop forever. Both this and reaching the page limit
        // end the folder quietly, keeping the files gathered so far.
        if (requested.contains(next->text) || requested.size() >= kMaxPages) {
            logger().warning("Pagination cursor for " + folderName + " repeats " + next->text +
                             "; stopping after " + std::to_string(requested.size()) + " page(s).");
            return;
        }
        requested.insert(next->text);
        auto [body, response] = fetchPage(*next, session);
        // Other statuses aren't judged here. Their bodies must pass the JSON and array checks
        // below, which an error object such as {"error": "..."} fails.
        if (response.statusCode == 429 || response.statusCode == 503) {
            throw DownloadError::rateLimited(response.statusCode,
                                             "Rate limited while listing files" +
                                                 (path.empty() ? "" : " in " + path) + " (HTTP " +
                                                 std::to_string(response.statusCode) + ")");
        }
        DownloadUtils::ensureJSONResponse(body, path);
        nlohmann::json document = nlohmann::json::parse(body);
        if (!document.is_array()) {
            throw DownloadError::invalidResponse();
        }
        // The whole page is checked before any entry is used, so a malformed page fails before its
        // subfolders cost further requests.
        for (const auto& entry : document) {
            if (!entry.is_object()) {
                throw DownloadError::invalidResponse();
            }
        }
        for (const auto& entry : document) {
            auto entryPath = entry.find("path");
            auto type = entry.find("type");
            if (entryPath == entry.end() || type == entry.end() || !entryPath->is_string() ||
                !type->is_string()) {
                continue;
            }
            std::string p = entryPath->get<std::string>();
            std::string t = type->get<std::string>();
            if (t == "directory") {
                // Refusing a folder prunes everything under it without a request. Asking before
                // the position check also keeps refused folders out of the warnings.
                if (!include(p, true)) {
                    continue;
                }
                if (!isBelow(p, path)) {
                    logger().warning("Skipping folder " + p + " listed in " + folderName +
                                     ": it does not lie below it");
                    continue;
                }
                // The subfolder is listed completely before the next entry of this page, so its
                // files come first in the result.
                listFolder(repo, revision, p, session, include, depth + 1, files);
            } else if (t == "file") {
                // A file without a name cannot be fetched: skipped, as entries of no known type.
                if (p.empty() || !include(p, false)) {
                    continue;
                }
                auto size = entry.find("size");
                // A missing or non-integer size becomes -1, meaning unknown, which differs from 0
                // for an empty file.
                std::int64_t bytes = size != entry.end() && size->is_number_integer()
                                         ? size->get<std::int64_t>()
                                         : -1;
                files.push_back({p, bytes, contentID(entry)});
            }
        }
        next = nextPageURL(response);
    }
}

} // namespace

std::vector<RemoteFile> listTree(const std::string& repo, const std::string& revision,
                                 const std::string& path, const HubSession& session,
                                 const IncludeTest& include) {
    std::vector<RemoteFile> files;
    listFolder(repo, revision, path, session, include, 0, files);
    return files;
}

RemoteFile rootFile(const std::string& repo, const std::string& revision,
                    const std::string& fileName, const HubSession& session) {
    // Refusing every directory keeps the walk to the root's own pages. All of them are read, even
    // after the name has been found.
    const auto files =
        listTree(repo, revision, "", session, [&](const std::string& path, bool isDirectory) {
            return !isDirectory && path == fileName;
        });
    if (files.empty()) {
        throw DownloadError::modelNotFound(repo + "/" + fileName);
    }
    return files.front();
}

// The offline check runs for every page, so a long listing stops at the next page once offline
// mode is on.
std::pair<std::string, HubResponse> fetchPage(const Url& url, const HubSession& session) {
    if (ModelHub::offlineMode()) {
        throw DownloadError::networkDisabled("listTree(" + url.path + ")");
    }
    return session.data(DownloadUtils::authorizedRequest(url, 1800));
}

// Finds the target whose rel is "next" in a Link header. For <A>; rel="prev", <B>; rel="next" the
// first round rejects A and moves past the comma, and the second returns B. A header without such
// a link, or with an unclosed bracket, gives none and so ends the paging.
std::optional<Url> nextPageURL(const HubResponse& response) {
    auto header = response.header("Link");
    if (!header) {
        return std::nullopt;
    }
    std::string_view rest = *header;
    while (!rest.empty()) {
        auto open = rest.find('<');
        if (open == std::string_view::npos) {
            return std::nullopt;
        }
        auto close = rest.find('>', open);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view target = rest.substr(open + 1, close - open - 1);
        std::string_view afterTarget = rest.substr(close + 1);
        // The comma is searched for only after the closing bracket, so commas inside a URL don't
        // split it.
        auto comma = afterTarget.find(',');
        // Only the parameters are lowercased; the target keeps its case, which matters in URL
        // paths and cursors. Without a comma, substr takes everything that is left.
        std::string parameters = lower(std::string(afterTarget.substr(0, comma)));
        if (auto rel = parameters.find("rel="); rel != std::string::npos) {
            std::string_view value = std::string_view(parameters).substr(rel + 4);
            // Cuts off later parameters, so next"; title="x" leaves only the rel value.
            value = value.substr(0, value.find(';'));
            value = trimSpaces(value);
            while (!value.empty() && value.front() == '"') {
                value.remove_prefix(1);
            }
            while (!value.empty() && value.back() == '"') {
                value.remove_suffix(1);
            }
            std::size_t start = 0;
            // One rel may hold several names separated by spaces, as in "last next", so each is
            // compared whole. A name like "nextish" doesn't match.
            while (start < value.size()) {
                auto space = value.find(' ', start);
                std::string_view piece =
                    value.substr(start, space == std::string_view::npos ? space : space - start);
                if (piece == "next") {
                    return Url::parse(target);
                }
                if (space == std::string_view::npos) {
                    break;
                }
                start = space + 1;
            }
        }
        if (comma == std::string_view::npos) {
            return std::nullopt;
        }
        rest = afterTarget.substr(comma + 1);
    }
    return std::nullopt;
}

} // namespace pelnor::speech::HubTreeLister
