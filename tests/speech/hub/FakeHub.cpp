#include "FakeHub.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <format>
#include <set>

namespace pelnor::speech::test {

namespace {

std::string hexDigest(const EVP_MD* type, const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, type, nullptr);
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += std::format("{:02x}", digest[i]);
    }
    return out;
}

// "org/name/<kind>/<rev>/<rest>" -> repo, revision, rest; false when it is not that shape.
bool splitRepoPath(const std::string& text, const std::string& kind, std::string& repo,
                   std::string& revision, std::string& rest) {
    auto first = text.find('/');
    if (first == std::string::npos) {
        return false;
    }
    auto second = text.find('/', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    repo = text.substr(0, second);
    std::string after = text.substr(second + 1);
    if (!after.starts_with(kind + "/")) {
        return false;
    }
    after = after.substr(kind.size() + 1);
    auto slash = after.find('/');
    revision = after.substr(0, slash);
    rest = slash == std::string::npos ? "" : after.substr(slash + 1);
    return true;
}

} // namespace

FakeHub::FakeHub() {
    server_.fallback([this](const Request& request) { return answer(request); });
}

std::string FakeHub::sha256(const std::string& bytes) {
    return hexDigest(EVP_sha256(), bytes);
}

std::string FakeHub::gitBlobSha1(const std::string& bytes) {
    std::string blob = "blob " + std::to_string(bytes.size());
    blob.push_back('\0');
    return hexDigest(EVP_sha1(), blob + bytes);
}

void FakeHub::addFile(const std::string& repo, const std::string& revision, const std::string& path,
                      File file) {
    if (file.etag.empty()) {
        file.etag = "\"" + sha256(file.content).substr(0, 16) + "\"";
    }
    std::lock_guard lock(mutex_);
    repos_[repo][revision][path] = std::move(file);
}

void FakeHub::removeFile(const std::string& repo, const std::string& revision,
                         const std::string& path) {
    std::lock_guard lock(mutex_);
    repos_[repo][revision].erase(path);
}

void FakeHub::setPageSize(std::size_t entries) {
    std::lock_guard lock(mutex_);
    pageSize_ = entries;
}

void FakeHub::script(const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    scripted_[path] = std::move(replies);
}

void FakeHub::override(const std::string& path, std::function<Reply(const Request&)> handler) {
    std::lock_guard lock(mutex_);
    overrides_[path] = std::move(handler);
}

std::vector<FakeHub::Request> FakeHub::requestsTo(const std::string& path) const {
    std::vector<Request> matching;
    for (const auto& request : server_.requests()) {
        if (request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

std::optional<FakeHub::File> FakeHub::file(const std::string& repo, const std::string& revision,
                                           const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto r = repos_.find(repo);
    if (r == repos_.end()) {
        return std::nullopt;
    }
    auto v = r->second.find(revision);
    if (v == r->second.end()) {
        return std::nullopt;
    }
    auto f = v->second.find(path);
    return f == v->second.end() ? std::nullopt : std::optional<File>(f->second);
}

FakeHub::Reply FakeHub::answer(const Request& request) {
    std::function<Reply(const Request&)> handler;
    {
        std::lock_guard lock(mutex_);
        auto scripted = scripted_.find(request.path);
        if (scripted != scripted_.end() && !scripted->second.empty()) {
            Reply reply = scripted->second.front();
            scripted->second.erase(scripted->second.begin());
            return reply;
        }
        auto it = overrides_.find(request.path);
        if (it != overrides_.end()) {
            handler = it->second;
        }
    }
    if (handler) {
        return handler(request);
    }
    std::string repo, revision, rest;
    const std::string api = "/api/models/";
    if (request.path.starts_with(api) &&
        splitRepoPath(request.path.substr(api.size()), "tree", repo, revision, rest)) {
        return listing(repo, revision, rest, request);
    }
    if (splitRepoPath(request.path.substr(1), "resolve", repo, revision, rest)) {
        return serveFile(request);
    }
    return Reply{.status = 404, .body = R"({"error":"Not found"})"};
}

FakeHub::Reply FakeHub::listing(const std::string& repo, const std::string& revision,
                                const std::string& path, const Request& request) {
    nlohmann::json entries = nlohmann::json::array();
    std::size_t pageSize;
    {
        std::lock_guard lock(mutex_);
        pageSize = pageSize_;
        auto r = repos_.find(repo);
        if (r == repos_.end() || !r->second.contains(revision)) {
            return Reply{.status = 404, .body = R"({"error":"Repository not found"})"};
        }
        const std::string prefix = path.empty() ? "" : path + "/";
        std::set<std::string> folders;
        for (const auto& [filePath, f] : r->second.at(revision)) {
            if (!filePath.starts_with(prefix)) {
                continue;
            }
            std::string rest = filePath.substr(prefix.size());
            auto slash = rest.find('/');
            if (slash != std::string::npos) {
                std::string folder = prefix + rest.substr(0, slash);
                if (folders.insert(folder).second) {
                    entries.push_back({{"type", "directory"}, {"path", folder}, {"oid", "0"}});
                }
                continue;
            }
            nlohmann::json entry{{"type", "file"}, {"path", filePath}};
            if (f.listSize) {
                entry["size"] = f.content.size();
            } else {
                entry["size"] = "unknown";
            }
            entry["oid"] = gitBlobSha1(f.content);
            if (f.lfs) {
                entry["lfs"] = {{"oid", sha256(f.content)}, {"size", f.content.size()}};
            }
            entries.push_back(entry);
        }
    }
    std::size_t start = 0;
    if (request.query.starts_with("cursor=")) {
        start = std::stoul(request.query.substr(7));
    }
    nlohmann::json page = nlohmann::json::array();
    for (std::size_t i = start; i < entries.size() && i < start + pageSize; ++i) {
        page.push_back(entries[i]);
    }
    Reply reply{.body = page.dump()};
    if (start + pageSize < entries.size()) {
        reply.headers.emplace("Link", "<" + url() + request.path + "?cursor=" +
                                          std::to_string(start + pageSize) + ">; rel=\"next\"");
    }
    return reply;
}

FakeHub::Reply FakeHub::serveFile(const Request& request) {
    std::string repo, revision, rest;
    if (!splitRepoPath(request.path.substr(1), "resolve", repo, revision, rest)) {
        return Reply{.status = 404};
    }
    auto found = file(repo, revision, rest);
    if (!found) {
        return Reply{.status = 404, .body = "Entry not found", .contentType = "text/plain"};
    }
    const File& f = *found;
    Reply reply{.contentType = "application/octet-stream"};
    reply.headers.emplace("ETag", f.etag);
    std::string range = request.header("range");
    std::string ifRange = request.header("if-range");
    if (!range.empty() && range.starts_with("bytes=") && (ifRange.empty() || ifRange == f.etag)) {
        std::size_t offset = std::stoul(range.substr(6));
        if (offset >= f.content.size()) {
            return Reply{.status = 416, .body = "", .contentType = "text/plain"};
        }
        // The server library cuts the range out of a 206 body and writes Content-Range itself.
        reply.status = 206;
        reply.body = f.content;
        return reply;
    }
    reply.body = f.content;
    return reply;
}

} // namespace pelnor::speech::test
