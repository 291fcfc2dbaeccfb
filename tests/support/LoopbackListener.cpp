/*
 * Accepts loopback connections on a plain socket and leaves the whole answer to the callback. The
 * constructor binds, learns its port and starts the thread; the destructor ends the accept loop by
 * shutting the socket down.
 */
#include "LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace pelnor::test {

LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the system picks a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        listen(listener_, 16) != 0) {
        if (listener_ >= 0) {
            close(listener_);
        }
        throw std::runtime_error("LoopbackListener: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, since run() uses the socket and the callback at once.
    thread_ = std::thread([this] { run(); });
}

LoopbackListener::~LoopbackListener() {
    // The shutdown wakes a thread blocked in accept, which closing the descriptor alone need not
    // do; accept then fails and run() returns.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
}

std::string LoopbackListener::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

bool LoopbackListener::send(int connection, const char* bytes, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped.
        ssize_t n = write(connection, bytes + done, size - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void LoopbackListener::run() {
    for (;;) {
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        std::string head;
        char c;
        // Reading single bytes stops exactly after the blank line, leaving a request body unread
        // for the callback. A peer that closes early yields a partial head.
        while (!head.ends_with("\r\n\r\n") && read(connection, &c, 1) == 1) {
            head.push_back(c);
        }
        serve_(connection, head);
        close(connection);
    }
}

} // namespace pelnor::test
