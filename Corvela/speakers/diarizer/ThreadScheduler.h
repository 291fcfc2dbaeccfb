#pragma once

#include "runtime/JobThread.h"
#include "speakers/diarizer/SerialScheduler.h"

#include <string>

namespace corvela {

// A SerialScheduler on a job thread of its own. `label` names the queue; the thread carries
// `threadName` (at most 15 bytes on Linux). A utility queue runs its thread at a lower
// scheduling priority (nice +5) than a user-initiated one (nice 0), so that it gives way to
// capture and the interface.
//
// The destructor drops the jobs not yet started (the diarizer's work is only worth doing
// while the diarizer is there) and waits for the running one, unless it runs on the queue's
// own thread (the last owner let go inside a job): then the thread finishes that job and
// ends by itself.
class ThreadScheduler final : public SerialScheduler {
public:
    enum class Priority { userInitiated, utility };

    ThreadScheduler(std::string label, std::string threadName, Priority priority);

    void post(std::function<void()> job) override { thread_.post(std::move(job)); }

    const std::string& label() const { return label_; }
    Priority priority() const { return priority_; }

private:
    std::string label_;
    Priority priority_;
    pelnor::JobThread thread_;
};

} // namespace corvela
