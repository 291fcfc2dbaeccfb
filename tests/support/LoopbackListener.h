#pragma once

#include <functional>
#include <string>
#include <thread>

namespace pelnor::test {

// A bare HTTP listener on 127.0.0.1 for peers that write their answers byte by byte. Serves
// one connection after another on its own thread: reads the request head (up to and with the
// blank line), hands the connection and the head to `serve`, then closes the connection.
// Throws std::runtime_error when it cannot listen.
class LoopbackListener {
public:
    using Serve = std::function<void(int connection, const std::string& head)>;

    explicit LoopbackListener(Serve serve);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::string url() const;

    // Writes all of `bytes`; false once the peer is gone.
    static bool send(int connection, const char* bytes, std::size_t size);

private:
    void run();

    Serve serve_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

} // namespace pelnor::test
