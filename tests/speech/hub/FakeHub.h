#pragma once

#include "FakeHttpServer.h"

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelnor::speech::test {

// A model hub on loopback that serves repositories from memory the way the real one does:
// tree listings one folder at a time ("/api/models/<repo>/tree/<rev>[/<path>]") in pages
// linked by "Link" headers, and files ("/<repo>/resolve/<rev>/<path>") with ETag, Range,
// If-Range, 206 and 416. Tests script failures per request path in front of that.
class FakeHub {
public:
    using Reply = pelnor::test::FakeHttpServer::Reply;
    using Request = pelnor::test::FakeHttpServer::Request;

    struct File {
        std::string content;
        bool lfs = true;      // listed with an "lfs" object (SHA-256), else a git blob id
        std::string etag;     // strong tag; made from the content when empty
        bool listSize = true; // list an integer "size"
    };

    FakeHub();

    // "http://127.0.0.1:<port>", the base address to give the hub code.
    std::string url() const { return server_.url(); }

    void addFile(const std::string& repo, const std::string& revision, const std::string& path,
                 File file);
    void addFile(const std::string& repo, const std::string& revision, const std::string& path,
                 const std::string& content) {
        addFile(repo, revision, path, File{.content = content});
    }
    void removeFile(const std::string& repo, const std::string& revision, const std::string& path);

    // Listing entries per page.
    void setPageSize(std::size_t entries);
    // Answers requests to exactly `path` with `replies` in turn before serving normally (the
    // last reply does not repeat).
    void script(const std::string& path, std::vector<Reply> replies);
    // Replaces the normal answer for a path (for instance to stream it in chunks).
    void override(const std::string& path, std::function<Reply(const Request&)> handler);

    std::vector<Request> requests() const { return server_.requests(); }
    // The requests made to one path.
    std::vector<Request> requestsTo(const std::string& path) const;
    void clearRequests() { server_.clear_requests(); }

    // The normal answer for a file request (for use inside override handlers).
    Reply serveFile(const Request& request);
    std::optional<File> file(const std::string& repo, const std::string& revision,
                             const std::string& path) const;

    static std::string sha256(const std::string& bytes);
    static std::string gitBlobSha1(const std::string& bytes);

private:
    Reply answer(const Request& request);
    Reply listing(const std::string& repo, const std::string& revision, const std::string& path,
                  const Request& request);

    mutable std::mutex mutex_;
    // repo -> revision -> path -> file
    std::map<std::string, std::map<std::string, std::map<std::string, File>>> repos_;
    std::size_t pageSize_ = 1000;
    std::map<std::string, std::vector<Reply>> scripted_;
    std::map<std::string, std::function<Reply(const Request&)>> overrides_;
    pelnor::test::FakeHttpServer server_;
};

} // namespace pelnor::speech::test
