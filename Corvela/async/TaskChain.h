#pragma once

#include "async/MainTask.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace corvela {

// Main-thread steps that run strictly one after another in the order they were enqueued,
// each starting only when every earlier one has returned: the commit chain of final caption
// lines and the chain of saves. A step may itself be a coroutine lambda; it is kept alive
// until its task returns. Destroying the chain drops the steps that have not started yet, so
// that none runs after its owner is gone; a running step goes on. Main thread only.
class TaskChain {
public:
    using Step = std::function<QCoro::Task<>()>;

    TaskChain() = default;
    TaskChain(const TaskChain&) = delete;
    TaskChain& operator=(const TaskChain&) = delete;
    ~TaskChain();

    // Appends `step`; the returned handle is the chain's newest task.
    MainTask enqueue(Step step);

    // The newest task (empty before the first step).
    [[nodiscard]] const MainTask& last() const { return last_; }

private:
    static QCoro::Task<> after(MainTask previous, Step step,
                               std::shared_ptr<CancellationToken> dropped);

    MainTask last_;
    std::shared_ptr<CancellationToken> dropped_ = std::make_shared<CancellationToken>();
};

} // namespace corvela
