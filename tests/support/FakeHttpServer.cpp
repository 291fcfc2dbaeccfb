/*
 * Runs an HTTP library server on its own thread and sends every supported method through one
 * handler. The handler turns the library's request into a Request, records it, asks answer() for
 * the Reply and writes that out whole or in chunks. Routes, the fallback and the recorded requests
 * are shared between the test's thread and the server's, so one mutex guards them.
 */
#include "FakeHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

namespace pelnor::test {

namespace {

std::string lower(std::string text) {
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // bytes above 127 would be as plain char.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

} // namespace

std::string FakeHttpServer::Request::header(const std::string& name) const {
    auto it = headers.find(lower(name));
    return it == headers.end() ? std::string() : it->second;
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) {
    auto handle = [this](const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        // The query is cut from the raw target, so its escapes stay as sent: "/a?x=%20" gives
        // "x=%20".
        auto q = in.target.find('?');
        request.query = q == std::string::npos ? std::string() : in.target.substr(q + 1);
        request.body = in.body;
        for (const auto& [name, value] : in.headers) {
            request.headers.emplace(lower(name), value);
        }
        {
            // Recorded before the reply is worked out, so a test that sees an answer, or blocks in
            // a handler, already finds the request in requests().
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        Reply reply = answer(request);
        if (reply.delay.count() > 0) {
            std::this_thread::sleep_for(reply.delay);
        }
        out.status = reply.status;
        for (const auto& [name, value] : reply.headers) {
            out.set_header(name, value);
        }
        if (reply.chunks.empty()) {
            out.set_content(reply.body, reply.contentType);
            return;
        }
        // The library calls the provider after this handler has returned and the local reply is
        // gone, so the pieces move to shared storage that the provider owns.
        auto chunks = std::make_shared<std::vector<std::string>>(std::move(reply.chunks));
        auto pause = reply.chunkDelay;
        out.set_chunked_content_provider(
            reply.contentType,
            [chunks, pause, gate = std::move(reply.beforeChunk),
             next = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                // Each call sends one piece, and the call after the last one ends the body. With
                // two chunks the provider runs three times.
                if (next == chunks->size()) {
                    sink.done();
                    return true;
                }
                // The pause falls between pieces only; a wait before the first one is the reply's
                // delay.
                if (next > 0 && pause.count() > 0) {
                    std::this_thread::sleep_for(pause);
                }
                if (gate && !gate(next)) {
                    // Returning false aborts the transfer without the closing chunk, so the client
                    // sees a body cut short.
                    return false;
                }
                const std::string& piece = (*chunks)[next++];
                return sink.write(piece.data(), piece.size());
            });
    };
    server_->Get(".*", handle);
    server_->Post(".*", handle);
    server_->Put(".*", handle);
    server_->Delete(".*", handle);
    server_->Patch(".*", handle);
    // Chunks go out as they are written, as a real streaming server sends them, not held
    // back by Nagle's algorithm until the client acknowledges the previous one.
    server_->set_tcp_nodelay(true);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("FakeHttpServer: cannot bind 127.0.0.1");
    }
    // The port is bound before the thread starts, so url() is valid as soon as the constructor
    // returns; the wait below ensures that the server is already accepting by then.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    server_->wait_until_ready();
}

FakeHttpServer::~FakeHttpServer() {
    // Stopping makes the listening call return, which lets the join finish. The thread must be
    // joined before the members its handlers use are destroyed.
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string FakeHttpServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // A second handler for the same method and path replaces the first, even while the server
    // runs.
    routes_[method + " " + path] = std::move(handler);
}

void FakeHttpServer::script(const std::string& method, const std::string& path,
                            std::vector<Reply> replies) {
    if (replies.empty()) {
        throw std::invalid_argument("FakeHttpServer::script needs at least one reply");
    }
    // The replies and the position are shared by all copies of the handler, since answer() copies
    // it for each request; a position held by value would start again at the first reply every
    // time.
    auto shared = std::make_shared<std::vector<Reply>>(std::move(replies));
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    on(method, path, [shared, next](const Request&) {
        // With two replies, successive requests get index 0, 1, 1 and so on. The counter is atomic
        // because requests may be handled at the same time.
        std::size_t i = std::min(next->fetch_add(1), shared->size() - 1);
        return (*shared)[i];
    });
}

void FakeHttpServer::fallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

std::vector<FakeHttpServer::Request> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeHttpServer::clear_requests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

FakeHttpServer::Reply FakeHttpServer::answer(const Request& request) {
    // The handler is copied under the lock and called outside it, so it may block, register routes
    // or read requests() without a deadlock, and replacing the route meanwhile leaves this call
    // intact.
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        auto it = routes_.find(request.method + " " + request.path);
        if (it != routes_.end()) {
            handler = it->second;
        } else {
            handler = fallback_;
        }
    }
    if (!handler) {
        return Reply{.status = 404, .body = "{\"error\":{\"message\":\"not found\"}}"};
    }
    return handler(request);
}

} // namespace pelnor::test
