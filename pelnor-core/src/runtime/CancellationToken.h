#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pelnor {

// Lets the owner of a piece of work ask it to stop: the one way this program cancels. The
// work checks isCancelled() at its own points or registers what to do with onCancel().
// Shared by pointer between the two sides; safe from any thread. A cancelled token stays
// cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    ~CancellationToken();
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;

    // A new token that is also cancelled when `parent` is (at once when it already is); its
    // link to the parent goes with it, so a long-lived parent does not gather dead children.
    static std::shared_ptr<CancellationToken>
    childOf(const std::shared_ptr<CancellationToken>& parent);

    // Cancels the token; its actions run on this thread, once each, in the order they were
    // registered, outside the token's lock.
    void cancel();
    bool isCancelled() const;

    // Runs `action` once on cancel(), on the cancelling thread; at once on this thread when
    // the token is already cancelled. The action must be quick and must not register on or
    // unregister from this token. The result names the registration for removeOnCancel.
    std::uint64_t onCancel(std::function<void()> action);

    // Drops a registration that is no longer needed (the work it would stop has ended), so
    // that a long-lived token does not gather them; an unknown id is ignored. When another
    // thread's cancel() is running the action at that moment, waits until it has returned:
    // afterwards the action neither runs nor is running, so what it reaches into may go.
    void removeOnCancel(std::uint64_t id);

    // A registration that is removed when this goes: for an action that reaches into work
    // living on the stack.
    class Registration {
    public:
        Registration() = default;
        Registration(const std::shared_ptr<CancellationToken>& token, std::function<void()> action);
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        ~Registration();

    private:
        void release();

        std::weak_ptr<CancellationToken> token_;
        std::uint64_t id_ = 0;
    };

private:
    struct Action {
        std::uint64_t id = 0;
        std::function<void()> run;
    };

    mutable std::mutex mutex_;
    std::condition_variable actionReturned_;
    bool cancelled_ = false;
    std::uint64_t lastId_ = 0;
    std::deque<Action> actions_;
    // The action cancel() is running (0 for none), and the thread running it.
    std::uint64_t running_ = 0;
    std::thread::id cancellingThread_;
    Registration parentLink_;
};

} // namespace pelnor
