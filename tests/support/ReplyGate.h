#pragma once

#include <condition_variable>
#include <mutex>

namespace pelnor::test {

// A gate a loopback server's reply blocks on (in a reply's beforeChunk, say) until the test
// opens it; waitUntilReached() tells the test that the server got there. Its end opens it and
// waits until every server thread has left block(), so that a test may end while the server
// still stands at the gate.
class ReplyGate {
public:
    // Blocks until opened; returns `pass`.
    bool block(bool pass = true) {
        std::unique_lock lock(mutex_);
        reached_ = true;
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --inside_;
        changed_.notify_all();
        return pass;
    }
    void waitUntilReached() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return reached_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    ~ReplyGate() {
        std::unique_lock lock(mutex_);
        open_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return inside_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
    int inside_ = 0;
};

} // namespace pelnor::test
