/*
 * Each enqueued step becomes a task that awaits the handle of the step before it.
 */
#include "async/TaskChain.h"

#include "async/CoreAwait.h"

namespace corvela {

TaskChain::~TaskChain() {
    dropped_->cancel();
}

MainTask TaskChain::enqueue(Step step) {
    MainTask previous = last_;
    // Capturing by reference is enough: start() calls this lambda before it returns, and after()
    // takes its arguments by value.
    last_ = MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return after(std::move(previous), std::move(step), dropped_);
    });
    return last_;
}

QCoro::Task<> TaskChain::after(MainTask previous, Step step,
                               std::shared_ptr<CancellationToken> dropped) {
    if (previous.running()) {
        co_await awaitEnd(previous.finished());
    }
    if (dropped->isCancelled()) {
        co_return;
    }
    co_await step();
}

} // namespace corvela
