/*
 * Keeps the actions to run on cancellation in a queue under one mutex: onCancel() appends,
 * cancel() sets the flag and drains the queue, and removeOnCancel() erases an entry or waits for
 * the running one. A child token owns a Registration with its parent, so cancelling the parent
 * cancels the child on the same thread.
 */
#include "runtime/CancellationToken.h"

#include <utility>

namespace pelnor {

CancellationToken::~CancellationToken() = default;

std::shared_ptr<CancellationToken>
CancellationToken::childOf(const std::shared_ptr<CancellationToken>& parent) {
    auto child = std::make_shared<CancellationToken>();
    if (parent) {
        // The parent holds this action, so a strong pointer here would keep the child alive until
        // the parent is cancelled or destroyed.
        std::weak_ptr<CancellationToken> weak = child;
        child->parentLink_ = Registration(parent, [weak] {
            if (auto alive = weak.lock()) {
                alive->cancel();
            }
        });
    }
    return child;
}

void CancellationToken::cancel() {
    std::unique_lock lock(mutex_);
    if (cancelled_) {
        return;
    }
    // Set before the queue is drained: from here on onCancel() runs its action itself, so the
    // queue can only shrink.
    cancelled_ = true;
    cancellingThread_ = std::this_thread::get_id();
    // One at a time, each taken out under the lock, so that removeOnCancel knows whether the
    // action it removes is still waiting, running now or done.
    while (!actions_.empty()) {
        Action action = std::move(actions_.front());
        actions_.pop_front();
        running_ = action.id;
        lock.unlock();
        action.run();
        // Destroys the captures while the mutex is free and before waiters in removeOnCancel() are
        // let go.
        action.run = nullptr;
        lock.lock();
        running_ = 0;
        actionReturned_.notify_all();
    }
}

bool CancellationToken::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::uint64_t CancellationToken::onCancel(std::function<void()> action) {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        // Ids start at 1, which leaves 0 to mean none in running_ and in Registration.
        id = ++lastId_;
        if (!cancelled_) {
            actions_.push_back({id, std::move(action)});
            return id;
        }
    }
    action();
    return id;
}

void CancellationToken::removeOnCancel(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    std::erase_if(actions_, [id](const Action& action) { return action.id == id; });
    // The cancelling thread itself may remove the action it is running (its own
    // registration going out of scope inside it): no wait there.
    actionReturned_.wait(lock, [&] {
        return id == 0 || running_ != id || cancellingThread_ == std::this_thread::get_id();
    });
}

// The token must not be null; if it is already cancelled, the action runs inside this constructor.
CancellationToken::Registration::Registration(const std::shared_ptr<CancellationToken>& token,
                                              std::function<void()> action)
    : token_(token), id_(token->onCancel(std::move(action))) {}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : token_(std::move(other.token_)), id_(std::exchange(other.id_, 0)) {}

CancellationToken::Registration&
CancellationToken::Registration::operator=(Registration&& other) noexcept {
    if (this != &other) {
        release();
        token_ = std::move(other.token_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration() {
    release();
}

// Does nothing when the token is gone or the id is 0, as after a move.
void CancellationToken::Registration::release() {
    if (auto token = token_.lock(); token && id_ != 0) {
        token->removeOnCancel(id_);
    }
    id_ = 0;
}

} // namespace pelnor
