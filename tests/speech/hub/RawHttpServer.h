#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace pelnor::speech::test {

// A loopback HTTP peer that answers each connection with bytes written exactly as scripted,
// for answers a regular server library would rewrite (a 206 with a range of its own choosing).
// Connections are served one after another; each gets the next exchange (the last repeats)
// and is closed after it.
class RawHttpServer {
public:
    struct Exchange {
        std::string head;                // status line and headers, each ending in "\r\n"
        std::vector<std::string> pieces; // the body, sent piece by piece
        // Called before piece `index`; false closes the connection there. May block.
        std::function<bool(std::size_t index)> beforePiece;
    };

    explicit RawHttpServer(std::vector<Exchange> script) : script_(std::move(script)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0) {
            throw std::runtime_error("RawHttpServer: cannot listen on 127.0.0.1");
        }
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~RawHttpServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The request heads received, in order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve() {
        for (std::size_t n = 0;; ++n) {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            std::string head;
            char c;
            while (!head.ends_with("\r\n\r\n") && read(connection, &c, 1) == 1) {
                head.push_back(c);
            }
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(head);
            }
            const Exchange& exchange = script_[std::min(n, script_.size() - 1)];
            std::string start = exchange.head + "Connection: close\r\n\r\n";
            (void)!write(connection, start.data(), start.size());
            for (std::size_t i = 0; i < exchange.pieces.size(); ++i) {
                if (exchange.beforePiece && !exchange.beforePiece(i)) {
                    break;
                }
                (void)!write(connection, exchange.pieces[i].data(), exchange.pieces[i].size());
            }
            close(connection);
        }
    }

    std::vector<Exchange> script_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace pelnor::speech::test
