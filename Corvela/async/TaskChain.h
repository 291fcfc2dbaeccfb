#pragma once

#include "async/MainTask.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace corvela {

// Main-thread steps that run strictly one after another in the order they were enqueued,
// each starting only when every earlier one has returned: the commit chain of final caption
// lines and the chain of saves. A step may itself be a coroutine lambda; it is kept alive
// until its task returns. The chain is not cancelled as a whole. Main thread only.
class TaskChain {
public:
    using Step = std::function<QCoro::Task<>()>;

    // Appends `step`; the returned handle is the chain's newest task.
    MainTask enqueue(Step step);

    // The newest task (empty before the first step).
    [[nodiscard]] const MainTask& last() const { return last_; }

private:
    static QCoro::Task<> after(MainTask previous, Step step);

    MainTask last_;
};

} // namespace corvela
