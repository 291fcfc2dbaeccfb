#pragma once

#include "speakers/diarizer/SerialScheduler.h"

#include <memory>
#include <string>

namespace corvela {

// A SerialScheduler on a thread of its own. `label` names the queue; the thread carries
// `threadName` (at most 15 bytes on Linux). A utility queue runs its thread at a lower
// scheduling priority (nice +5) than a user-initiated one (nice 0), so that it gives way to
// capture and the interface.
//
// The destructor drops the jobs not yet started and waits for the running one, unless it
// runs on the queue's own thread (the last owner let go inside a job): then the thread
// finishes that job and ends by itself.
class ThreadScheduler final : public SerialScheduler {
public:
    enum class Priority { userInitiated, utility };

    ThreadScheduler(std::string label, std::string threadName, Priority priority);
    ~ThreadScheduler() override;
    ThreadScheduler(const ThreadScheduler&) = delete;
    ThreadScheduler& operator=(const ThreadScheduler&) = delete;

    void post(std::function<void()> job) override;

    const std::string& label() const { return label_; }
    Priority priority() const { return priority_; }

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::string label_;
    Priority priority_;
    std::shared_ptr<State> state_;
};

} // namespace corvela
