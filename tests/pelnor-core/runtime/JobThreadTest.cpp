/*
 * Exercises a job thread from both ends: jobs posted to it run in order on one named thread, flush
 * waits for them within a limit, and closing either drains or drops what is queued. Jobs report
 * through a locked list or through promises. Tests that depend on a full queue hold the first job
 * on a gate, post the rest, and only then open the gate, so the queue's content does not depend on
 * timing. What a job captures by reference must outlive that job, which is why the locals are
 * declared before the thread.
 */
#include "runtime/JobThread.h"
#include "runtime/ThreadName.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <mutex>
#include <vector>

namespace pelnor {
namespace {

using namespace std::chrono_literals;

// What ran, in order, from any thread.
struct Trail {
    std::mutex mutex;
    std::vector<int> ran;

    void add(int job) {
        std::lock_guard lock(mutex);
        ran.push_back(job);
    }
    // Returns a copy made under the lock, so a test can compare it while jobs may still be adding.
    std::vector<int> taken() {
        std::lock_guard lock(mutex);
        return ran;
    }
};

TEST(JobThread, RunsJobsInOrderOnOneNamedThreadAndFlushWaitsForThem) {
    Trail trail;
    JobThread thread("pelnor-job-test", JobThread::OnClose::drain);
    // Neighbouring elements of a vector<bool> share storage, so these writes would race if two
    // jobs ran at once. They rely on the jobs running one after another.
    std::vector<bool> current(3, false);
    std::vector<std::string> names(3);
    for (int i = 0; i < 3; ++i) {
        thread.post([&, i] {
            trail.add(i);
            current[i] = thread.isCurrent();
            names[i] = current_thread_name();
        });
    }
    // The results are read only after this flush, which is what makes the jobs' unlocked writes
    // visible here.
    ASSERT_TRUE(thread.flush(60s));
    EXPECT_EQ(trail.taken(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(current, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(names[2], "pelnor-job-test");
    EXPECT_FALSE(thread.isCurrent());
}

TEST(JobThread, FlushGivesUpAfterItsTimeoutWhileAJobStillRuns) {
    std::promise<void> gate;
    // A shared future can be copied into the job, which then holds its own handle to the gate.
    auto opened = gate.get_future().share();
    JobThread thread("pelnor-job-test", JobThread::OnClose::drop);
    thread.post([opened] { opened.wait(); });
    EXPECT_FALSE(thread.flush(1ms));
    gate.set_value();
    EXPECT_TRUE(thread.flush(60s));
}

TEST(JobThread, DrainingDestructorRunsEveryQueuedJobAndWhatTheyPost) {
    Trail trail;
    {
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        JobThread thread("pelnor-job-test", JobThread::OnClose::drain);
        thread.post([&, opened] {
            opened.wait();
            trail.add(1);
        });
        thread.post([&] {
            trail.add(2);
            // Job 3 is already queued when job 2 runs, because the gate opens after the last post.
            // So 4 lands behind 3, whether or not the destructor has begun by then.
            thread.post([&] { trail.add(4); });
        });
        thread.post([&] { trail.add(3); });
        gate.set_value();
    }
    EXPECT_EQ(trail.taken(), (std::vector<int>{1, 2, 3, 4}));
}

// The last owner lets go inside a job while two more are queued: the close is certain to
// find them waiting, and the policy decides what becomes of them.
TEST(JobThread, AClosingLastOwnerInsideAJobDrainsOrDropsWhatIsQueued) {
    for (auto onClose : {JobThread::OnClose::drain, JobThread::OnClose::drop}) {
        const bool drains = onClose == JobThread::OnClose::drain;
        SCOPED_TRACE(drains ? "drain" : "drop");
        Trail trail;
        std::promise<void> gate;
        auto opened = gate.get_future().share();
        // Shared, so that a job still leaving set_value() never outlives them.
        auto closed = std::make_shared<std::promise<void>>();
        auto lastRan = std::make_shared<std::promise<void>>();
        // Only the two queued jobs end up owning this int, so the weak pointer expires exactly
        // when both have been destroyed.
        auto capture = std::make_shared<int>(0);
        std::weak_ptr<int> captured = capture;

        auto thread = std::make_unique<JobThread>("pelnor-job-test", onClose);
        thread->post([&, opened, closed] {
            opened.wait();
            // Destroys the JobThread on its own thread, in the middle of a job. The job must be
            // able to go on afterwards, and 1 comes first in the trail even when draining, so the
            // queued jobs run after this one and not inside the reset.
            thread.reset();
            trail.add(1);
            closed->set_value();
        });
        thread->post([&, capture] { trail.add(2); });
        // Moving the pointer leaves the local one empty. A copy would keep the int alive to the
        // end of the loop and the weak pointer could not expire.
        thread->post([&, lastRan, capture = std::move(capture)] {
            trail.add(3);
            lastRan->set_value();
        });
        // Opened only after the last post, since the first job destroys the object those posts go
        // through.
        gate.set_value();

        ASSERT_EQ(closed->get_future().wait_for(60s), std::future_status::ready);
        if (drains) {
            ASSERT_EQ(lastRan->get_future().wait_for(60s), std::future_status::ready);
            EXPECT_EQ(trail.taken(), (std::vector<int>{1, 2, 3}));
        } else {
            // The dropped jobs' captures went with the close, before the closing job went on.
            EXPECT_TRUE(captured.expired());
            EXPECT_EQ(trail.taken(), (std::vector<int>{1}));
        }
    }
}

TEST(JobThread, ABackgroundThreadRunsFiveStepsNicer) {
    const auto niceness = [](JobThread::Priority priority) {
        JobThread thread("pelnor-job-test", JobThread::OnClose::drain, priority);
        int value = 0;
        // On Linux a thread id given to getpriority yields the niceness of that thread alone, so
        // it has to be asked from inside the job.
        thread.post([&] { value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); });
        EXPECT_TRUE(thread.flush(60s));
        return value;
    };
    const int normal = niceness(JobThread::Priority::normal);
    // The normal value is measured because the test itself may run niced. Niceness stops at 19:
    // from 0 the background thread gets 5, from 16 it gets 19 and not 21.
    EXPECT_EQ(niceness(JobThread::Priority::background), std::min(normal + 5, 19));
}

} // namespace
} // namespace pelnor
