#pragma once

#include "LoopbackListener.h"

#include <functional>
#include <mutex>
#include <string>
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

    explicit RawHttpServer(std::vector<Exchange> script)
        : script_(std::move(script)),
          listener_([this](int connection, const std::string& head) { serve(connection, head); }) {}

    std::string url() const { return listener_.url(); }

    // The request heads received, in order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void serve(int connection, const std::string& head) {
        std::size_t n = 0;
        {
            std::lock_guard lock(mutex_);
            n = requests_.size();
            requests_.push_back(head);
        }
        const Exchange& exchange = script_[std::min(n, script_.size() - 1)];
        std::string start = exchange.head + "Connection: close\r\n\r\n";
        pelnor::test::LoopbackListener::send(connection, start.data(), start.size());
        for (std::size_t i = 0; i < exchange.pieces.size(); ++i) {
            if (exchange.beforePiece && !exchange.beforePiece(i)) {
                break;
            }
            pelnor::test::LoopbackListener::send(connection, exchange.pieces[i].data(),
                                                 exchange.pieces[i].size());
        }
    }

    std::vector<Exchange> script_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    // Last, so that it stops serving before the script and the log go.
    pelnor::test::LoopbackListener listener_;
};

} // namespace pelnor::speech::test
