#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace pelnor::test {

// An HTTP server on 127.0.0.1 with scripted replies, for tests that need a real peer on
// loopback (language-model providers, the model hub, update feeds). It binds a free port on
// construction and stops on destruction. Every request is kept for inspection.
class FakeHttpServer {
public:
    struct Request {
        std::string method;
        std::string path;  // without the query
        std::string query; // as sent, without '?'
        std::string body;
        std::multimap<std::string, std::string> headers; // names lower-cased

        // The first value of a header (any case), or "" when absent.
        std::string header(const std::string& name) const;
    };

    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        std::multimap<std::string, std::string> headers;
        // When not empty the body is ignored and these pieces are sent one by one, chunked,
        // with chunkDelay between them.
        std::vector<std::string> chunks;
        std::chrono::milliseconds chunkDelay{0};
        // Called on the server's thread before chunk `index` is sent: false drops the
        // connection there (a truncated body); a test may block in it to stall the body.
        std::function<bool(std::size_t index)> beforeChunk;
        // A wait before anything is sent, to provoke client time-outs.
        std::chrono::milliseconds delay{0};
    };

    using Handler = std::function<Reply(const Request&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:{port}"
    std::string url() const;

    // Answers `method` requests to exactly `path` with `handler`.
    void on(const std::string& method, const std::string& path, Handler handler);
    // Answers them with `replies` in turn; the last one repeats.
    void script(const std::string& method, const std::string& path, std::vector<Reply> replies);
    // Answers every request that no route matches (the default is a 404).
    void fallback(Handler handler);

    std::vector<Request> requests() const;
    void clear_requests();

private:
    Reply answer(const Request& request);

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_; // "METHOD path"
    Handler fallback_;
    std::vector<Request> requests_;
};

} // namespace pelnor::test
