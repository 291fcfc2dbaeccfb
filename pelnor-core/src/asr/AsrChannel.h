#pragma once

#include "asr/AsrCommand.h"
#include "runtime/Future.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

namespace pelnor {

// The recognizer's command channel: unbounded, first in first out, one sending end (the
// object) and one receiving end (its worker). Dropping the sender closes the channel once
// the commands already sent are taken; dropping the receiver makes every later send fail.
class AsrChannel {
    struct State;

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> state);
        Sender(Sender&&) noexcept = default;
        Sender& operator=(Sender&&) noexcept = default;
        ~Sender();

        // False, and the command dropped, when the receiver is gone.
        [[nodiscard]] bool send(AsrCommand command);

    private:
        std::shared_ptr<State> state_;
    };

    // What one wait for a command gave.
    struct Timeout {};
    struct Closed {};
    using Received = std::variant<AsrCommand, Timeout, Closed>;

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<State> state);
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        ~Receiver();

        // Waits for the next command until `deadline` completes. A waiting command wins over
        // a deadline that has passed; Closed only once no sender is left and nothing waits.
        Received receive(const Future<void>& deadline);

    private:
        std::shared_ptr<State> state_;
    };

    struct Ends {
        Sender sender;
        Receiver receiver;
    };

    static Ends make();

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<AsrCommand> commands;
        bool senderGone = false;
        bool receiverGone = false;
        // Each wait has a number, so that a deadline of an earlier wait wakes nobody.
        std::uint64_t wait = 0;
        bool deadlinePassed = false;
    };
};

} // namespace pelnor
