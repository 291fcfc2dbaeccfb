#include "async/TaskChain.h"

#include "async/CoreAwait.h"

namespace corvela {

MainTask TaskChain::enqueue(Step step) {
    MainTask previous = last_;
    last_ = MainTask::start([&](std::shared_ptr<CancellationToken>) {
        return after(std::move(previous), std::move(step));
    });
    return last_;
}

QCoro::Task<> TaskChain::after(MainTask previous, Step step) {
    if (previous.running()) {
        co_await awaitCore(previous.finished());
    }
    co_await step();
}

} // namespace corvela
