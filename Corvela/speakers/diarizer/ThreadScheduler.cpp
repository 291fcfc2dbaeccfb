/*
 * Sets up the queue's own job thread, giving utility work the background priority and dropping
 * jobs that still wait when the thread closes.
 */
#include "speakers/diarizer/ThreadScheduler.h"

namespace corvela {

ThreadScheduler::ThreadScheduler(std::string label, std::string threadName, Priority priority)
    : label_(std::move(label)), priority_(priority),
      thread_(std::move(threadName), pelnor::JobThread::OnClose::drop,
              priority == Priority::utility ? pelnor::JobThread::Priority::background
                                            : pelnor::JobThread::Priority::normal) {}

} // namespace corvela
