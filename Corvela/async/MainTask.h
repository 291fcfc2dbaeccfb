#pragma once

#include "async/CancellationToken.h"
#include "runtime/Future.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <utility>

namespace corvela {

// The handle of one piece of main-thread work: a QCoro coroutine paired with the
// CancellationToken it was started with. A QCoro task cannot be stopped from outside, so the
// body is handed the token and checks it after every co_await (or sleeps through
// cancellableSleep, which wakes on cancel); cancel() only asks. Every controller field that
// holds a running task holds one of these; an empty handle means no task.
//
//   partialFlush_ = MainTask::start([this](std::shared_ptr<CancellationToken> cancel) {
//       return flushPartial(std::move(cancel));
//   });
//
// `body` is called at once and must return the coroutine's task; what it captures is used
// only during that call, so the coroutine takes what it needs as arguments by value.
//
// A handle is a small shared value: copies refer to the same task. Main thread only, except
// finished(), whose future any thread may wait on.
class MainTask {
public:
    using Body = std::function<QCoro::Task<>(std::shared_ptr<CancellationToken>)>;

    MainTask() = default;

    [[nodiscard]] static MainTask start(const Body& body);

    // Whether the handle refers to a task (running or ended).
    explicit operator bool() const { return state_ != nullptr; }
    // Whether the task has not yet returned.
    [[nodiscard]] bool running() const;
    // Asks the task to stop; a task that has ended is not affected.
    void cancel() const;
    [[nodiscard]] bool cancelled() const;
    // Completes when the body has returned; at once for an empty handle.
    [[nodiscard]] pelnor::Future<void> finished() const;

    bool operator==(const MainTask& other) const { return state_ == other.state_; }

private:
    struct State {
        std::shared_ptr<CancellationToken> token = std::make_shared<CancellationToken>();
        pelnor::Promise<void> done;
    };

    static QCoro::Task<> drive(QCoro::Task<> body, std::shared_ptr<State> state);

    explicit MainTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

} // namespace corvela
