#include "speakers/diarizer/ThreadScheduler.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace corvela {

struct ThreadScheduler::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
};

void ThreadScheduler::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->jobs.empty(); });
        if (state->stopping) {
            return;
        }
        auto job = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        job();
        // The job's captures go before the lock is taken again: a destructor among them may
        // post or stop.
        job = nullptr;
        lock.lock();
    }
}

ThreadScheduler::ThreadScheduler(std::string label, std::string threadName, Priority priority)
    : label_(std::move(label)), priority_(priority), state_(std::make_shared<State>()) {
    auto state = state_;
    state_->thread = std::thread([state, threadName = std::move(threadName), priority] {
        pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());
        if (priority == Priority::utility) {
            // Raising one's own niceness needs no privilege; a failure leaves the default.
            (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
        }
        run(state);
    });
}

ThreadScheduler::~ThreadScheduler() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->jobs);
    }
    state_->wake.notify_all();
    if (state_->thread.get_id() == std::this_thread::get_id()) {
        state_->thread.detach();
    } else {
        state_->thread.join();
    }
}

void ThreadScheduler::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) {
            return;
        }
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

} // namespace corvela
