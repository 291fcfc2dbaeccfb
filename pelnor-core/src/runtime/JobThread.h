#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pelnor {

// Runs jobs one at a time, in the order posted, on one thread of its own that carries
// `name` (the kernel keeps 15 bytes of it). post() may be called from any thread, from a
// running job too; flush() from any thread but this one's.
//
// What happens to the jobs not yet started when the owner lets go is the owner's stated
// choice (OnClose). Either way the destructor waits for the thread, unless it runs on that
// thread (the last owner let go inside a job): then the thread finishes by itself, as the
// policy says, and the destructor returns at once.
class JobThread {
public:
    enum class OnClose {
        // Every job posted before the close runs, and so does every job those jobs post;
        // the thread ends once none is left. For work whose results are wanted (files
        // written, devices released).
        drain,
        // Jobs not yet started are dropped, with their captures, on the closing thread; the
        // running one finishes. Later posts are dropped too. For work that is only worth
        // doing while someone is there to use it.
        drop,
    };

    // A background thread runs at a lower scheduling priority (nice +5), so that it gives
    // way to capture and the interface; raising one's own niceness needs no privilege, and a
    // failure leaves the normal priority.
    enum class Priority { normal, background };

    JobThread(std::string name, OnClose onClose, Priority priority = Priority::normal);
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void post(std::function<void()> job);

    // Waits until every job posted before the call has run; false when that took longer
    // than `timeout` (the wait's own marker job still runs later).
    bool flush(std::chrono::nanoseconds timeout = std::chrono::hours(1));

    // Whether the caller runs on this thread.
    [[nodiscard]] bool isCurrent() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace pelnor
