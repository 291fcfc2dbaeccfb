/*
 * Runs posted jobs on one thread through a queue guarded by a mutex. post() appends and wakes the
 * loop in State::run(), which takes the front job, runs it with the lock released and looks again.
 * The destructor sets `closing` under the same mutex, wakes the loop and joins it, or detaches it
 * when called from inside a job.
 */
#include "runtime/JobThread.h"

#include "runtime/ThreadName.h"

#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace pelnor {

struct JobThread::State {
    OnClose onClose;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool closing = false;
    std::thread thread;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return closing || !jobs.empty(); });
            // An empty queue here means closing, since the wait lets nothing else through; with
            // drain, queued jobs keep the loop going even then.
            if (jobs.empty() || (closing && onClose == OnClose::drop)) {
                return;
            }
            auto job = std::move(jobs.front());
            jobs.pop_front();
            lock.unlock();
            job();
            // The job's captures go before the lock is taken again: a destructor among them
            // may post or close.
            job = nullptr;
            lock.lock();
        }
    }
};

JobThread::JobThread(std::string name, OnClose onClose, Priority priority)
    : state_(std::make_shared<State>()) {
    state_->onClose = onClose;
    // The thread holds the state, so that it can outlive a handle dropped inside a job.
    state_->thread = std::thread([state = state_, name = std::move(name), priority] {
        set_thread_name(name);
        if (priority == Priority::background) {
            static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5));
        }
        state->run();
    });
}

JobThread::~JobThread() {
    // Declared outside the lock's scope, so that the dropped captures are destroyed after the
    // mutex is released: a destructor among them may call post(), which locks it again.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->closing = true;
        if (state_->onClose == OnClose::drop) {
            dropped.swap(state_->jobs);
        }
    }
    state_->wake.notify_all();
    if (isCurrent()) {
        state_->thread.detach();
    } else {
        state_->thread.join();
    }
}

void JobThread::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closing && state_->onClose == OnClose::drop) {
            return;
        }
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

bool JobThread::flush(std::chrono::nanoseconds timeout) {
    // Shared with the marker job, which may set the promise long after a timed-out call has
    // returned.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    post([done] { done->set_value(); });
    return future.wait_for(timeout) == std::future_status::ready;
}

bool JobThread::isCurrent() const {
    return std::this_thread::get_id() == state_->thread.get_id();
}

} // namespace pelnor
