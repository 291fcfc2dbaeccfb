#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace pelnor::test {

// A gate a loopback server's reply blocks on (in a reply's beforeChunk, say) until the test
// opens it; waitUntilReached() tells the test that the server got there. The reply holds the
// gate's side, which shares its state: a server thread may get to the gate after the test has
// ended, and the gate's end leaves it open.
class ReplyGate {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool reached = false;
        bool open = false;
    };

public:
    class Side {
    public:
        // Blocks until opened; returns `pass`.
        bool block(bool pass = true) const {
            std::unique_lock lock(state_->mutex);
            state_->reached = true;
            state_->changed.notify_all();
            state_->changed.wait(lock, [&] { return state_->open; });
            return pass;
        }

    private:
        friend class ReplyGate;
        explicit Side(std::shared_ptr<State> state) : state_(std::move(state)) {}
        std::shared_ptr<State> state_;
    };

    ReplyGate() = default;
    ReplyGate(const ReplyGate&) = delete;
    ReplyGate& operator=(const ReplyGate&) = delete;
    ~ReplyGate() { open(); }

    // What a reply captures (by value) to block on the gate.
    Side side() const { return Side(state_); }
    void waitUntilReached() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->reached; });
    }
    void open() {
        std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->changed.notify_all();
    }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace pelnor::test
