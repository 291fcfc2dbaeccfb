/*
 * Turns each copy into a flag that is raised at once and lowered by a coroutine waiting on the
 * clock. The waits are kept so that the destructor can cancel them.
 */
#include "workspace/screens/CopyFeedback.h"

#include "async/CoreAwait.h"

#include <chrono>

namespace corvela {

namespace {
constexpr std::chrono::milliseconds kCopiedShown{1500};
}

CopyFeedback::CopyFeedback(QObject* parent) : QObject(parent) {}

CopyFeedback::~CopyFeedback() {
    for (const MainTask& reset : resets_) {
        reset.cancel();
    }
}

void CopyFeedback::copiedNow(std::shared_ptr<pelnor::Clock> clock) {
    setCopied(true);
    // Ended waits are dropped here, at the next copy, so the list does not grow with every copy
    // made.
    std::erase_if(resets_, [](const MainTask& task) { return !task.running(); });
    resets_.push_back(
        MainTask::start([self = QPointer(this), clock](auto) { return clearLater(self, clock); }));
}

QCoro::Task<> CopyFeedback::clearLater(QPointer<CopyFeedback> self,
                                       std::shared_ptr<pelnor::Clock> clock) {
    (void)co_await awaitCore(clock->sleep(kCopiedShown));
    // The object may have been destroyed during the wait. With copies at 0 and 1 s, the wait
    // ending at 1.5 s clears the flag and the one ending at 2.5 s changes nothing and emits no
    // signal.
    if (self) {
        self->setCopied(false);
    }
}

void CopyFeedback::setCopied(bool copied) {
    if (copied_ != copied) {
        copied_ = copied;
        emit copiedChanged();
    }
}

} // namespace corvela
