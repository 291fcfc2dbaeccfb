#include "async/MainTask.h"

namespace corvela {

MainTask MainTask::start(const Body& body) {
    auto state = std::make_shared<State>();
    // The coroutine starts at once and runs to its first suspension inside body(); drive()
    // marks the end. Dropping drive's task does not stop it: QCoro keeps a started
    // coroutine alive until it returns.
    drive(body(state->token), state);
    return MainTask(std::move(state));
}

QCoro::Task<> MainTask::drive(QCoro::Task<> body, std::shared_ptr<State> state) {
    co_await std::move(body);
    state->done.set({});
}

bool MainTask::running() const {
    return state_ && !state_->done.future().ready();
}

void MainTask::cancel() const {
    if (state_) {
        state_->token->cancel();
    }
}

bool MainTask::cancelled() const {
    return state_ && state_->token->isCancelled();
}

pelnor::Future<void> MainTask::finished() const {
    if (!state_) {
        return pelnor::Future<void>::ready_with({});
    }
    return state_->done.future();
}

} // namespace corvela
