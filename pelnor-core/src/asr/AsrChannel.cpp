/*
 * Both ends share one State behind a mutex and a condition variable. Senders and deadlines change
 * it under the lock and notify after releasing it, so a woken receiver need not wait for the lock
 * they held. receive() sleeps until a command, the sender's end or its own deadline shows up in
 * that state.
 */
#include "asr/AsrChannel.h"

#include <utility>

namespace pelnor {

AsrChannel::Ends AsrChannel::make() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
}

AsrChannel::Sender::Sender(std::shared_ptr<State> state) : state_(std::move(state)) {}

AsrChannel::Sender::~Sender() {
    // A moved-from sender has no state and must not close the channel its successor still uses.
    if (!state_) {
        return;
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->senderGone = true;
    }
    state_->changed.notify_all();
}

bool AsrChannel::Sender::send(AsrCommand command) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->receiverGone) {
            return false;
        }
        state_->commands.push_back(std::move(command));
    }
    state_->changed.notify_all();
    return true;
}

AsrChannel::Receiver::Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

AsrChannel::Receiver::~Receiver() {
    if (!state_) {
        return;
    }
    // Commands nobody will take are dropped now, so that a waiting one-shot request learns
    // at once that it gets no answer.
    std::deque<AsrCommand> unread;
    {
        std::lock_guard lock(state_->mutex);
        state_->receiverGone = true;
        // Swapped out under the lock but destroyed after it is released, so the destructors of the
        // commands never run while the mutex is held.
        unread.swap(state_->commands);
    }
}

AsrChannel::Received AsrChannel::Receiver::receive(const Future<void>& deadline) {
    std::uint64_t wait = 0;
    {
        std::lock_guard lock(state_->mutex);
        // If wait 4 ends with a command and wait 5 begins, the late deadline of wait 4 finds 5
        // here and changes nothing.
        wait = ++state_->wait;
        state_->deadlinePassed = false;
    }
    // Registered outside the lock: a deadline that has already passed runs this at once.
    deadline.then([weak = std::weak_ptr<State>(state_), wait](const auto&) {
        auto state = weak.lock();
        if (!state) {
            return;
        }
        {
            std::lock_guard lock(state->mutex);
            if (state->wait != wait) {
                return;
            }
            state->deadlinePassed = true;
        }
        state->changed.notify_all();
    });

    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] {
        return !state_->commands.empty() || state_->senderGone || state_->deadlinePassed;
    });
    // Checked in order of priority, since several conditions can hold at once after one wake-up.
    if (!state_->commands.empty()) {
        AsrCommand command = std::move(state_->commands.front());
        state_->commands.pop_front();
        return command;
    }
    if (state_->senderGone) {
        return Closed{};
    }
    return Timeout{};
}

} // namespace pelnor
