#include "audio/StallWatch.h"

#include "CapturedLog.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace corvela {
namespace {

using namespace std::chrono_literals;

// Runs a watch on its own thread against a fake clock. The test plays the main thread:
// it answers pings at once while responsive, and holds them back to stall.
class StallWatchTest : public ::testing::Test {
protected:
    StallWatchTest() {
        thread_ = std::thread([this] {
            watch_.run();
            finished_ = true;
        });
        // The first ping, answered at once, and its sleep.
        while (clock_->pending_sleeps() == 0) {
            std::this_thread::yield();
        }
    }
    ~StallWatchTest() override {
        watch_.stop();
        responsive_ = true;
        answer();
        while (!finished_) {
            step(300ms);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    // Lets `by` pass on the sleeping watch, and waits until it sleeps again (or ended): the
    // watch has then done all that this moment asks of it.
    void step(std::chrono::milliseconds by) {
        clock_->advance(by);
        while (clock_->pending_sleeps() == 0 && !finished_) {
            std::this_thread::yield();
        }
    }

    void answer() {
        std::function<void()> held;
        {
            std::lock_guard lock(mutex_);
            held = std::move(held_);
            held_ = nullptr;
        }
        if (held) {
            held();
        }
    }

    // A stall of the main thread lasting `total` from its ping: the answered cycle under
    // way ends, the next ping is held, found unanswered 0.3 s later, and answered at `total`.
    void stall(std::chrono::milliseconds total) {
        responsive_ = false;
        step(300ms);
        step(300ms);
        for (auto passed = 300ms; passed + 50ms < total; passed += 50ms) {
            step(50ms);
        }
        responsive_ = true;
        answer();
        step(50ms);
    }

    std::shared_ptr<pelnor::test::FakeClock> clock_ = std::make_shared<pelnor::test::FakeClock>();
    test::CapturedLog log_;
    std::atomic<bool> responsive_ = true;
    std::atomic<int> samples_ = 0;
    std::atomic<bool> finished_ = false;
    std::mutex mutex_;
    std::function<void()> held_;
    std::vector<std::pair<double, std::string>> reports_;
    // Runs on the watch's thread as each report begins.
    std::function<void()> duringReport_;
    StallWatch watch_{
        clock_,
        [this](std::function<void()> answer) {
            if (responsive_) {
                answer();
                return;
            }
            std::lock_guard lock(mutex_);
            held_ = std::move(answer);
        },
        [this] { return std::vector<std::uintptr_t>{static_cast<std::uintptr_t>(++samples_)}; },
        [](const std::vector<std::uintptr_t>& frames) {
            return "frame" + std::to_string(frames.at(0));
        },
        log_.function(),
        [this](double seconds, const std::string& where) {
            if (duringReport_) {
                duringReport_();
            }
            std::lock_guard lock(mutex_);
            reports_.emplace_back(seconds, where);
        }};
    std::thread thread_;
};

TEST_F(StallWatchTest, AnAnsweringMainThreadIsNeverSampled) {
    for (int i = 0; i < 20; ++i) {
        step(300ms);
    }
    EXPECT_EQ(samples_, 0);
    EXPECT_TRUE(log_.all().empty());
}

TEST_F(StallWatchTest, AShortStallIsReportedOnceWithItsFirstSample) {
    stall(2s);
    EXPECT_EQ(samples_, 1);
    EXPECT_EQ(log_.all(),
              std::vector<std::string>{"W [stall] main thread did not answer for 2.0 s; "
                                       "after 0.3 s it was at: frame1"});
    // The same stall, as the hang report kept for the diagnostics.
    std::lock_guard lock(mutex_);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NEAR(reports_[0].first, 2.0, 0.06);
    EXPECT_EQ(reports_[0].second, "frame1");
}

TEST_F(StallWatchTest, ALongStallIsSampledAtFiveAndThirtySeconds) {
    stall(40s);
    EXPECT_EQ(samples_, 3);
    EXPECT_EQ(log_.all(),
              (std::vector<std::string>{
                  "W [stall] main thread still not answering after 5 s; now at: frame2",
                  "W [stall] main thread still not answering after 30 s; now at: frame3",
                  "W [stall] main thread did not answer for 40.0 s; after 0.3 s it "
                  "was at: frame1",
              }));
}

TEST_F(StallWatchTest, AWatchHeldUpItselfReportsNothing) {
    // The first check comes 1 s after the ping: no sample at all.
    responsive_ = false;
    step(300ms);
    step(1'000ms);
    responsive_ = true;
    answer();
    step(50ms);
    EXPECT_EQ(samples_, 0);

    // A poll that sleeps over 1 s ends the intermediate lines and the final one.
    responsive_ = false;
    step(300ms);
    step(300ms);
    step(1'100ms);
    for (int i = 0; i < 200; ++i) {
        step(50ms);
    }
    responsive_ = true;
    answer();
    step(50ms);
    EXPECT_EQ(samples_, 1);
    EXPECT_TRUE(log_.all().empty());
}

// Whoever stops the watch goes on only after the report being written is done: at exit, a
// hang's file is not still being written into a folder that is being removed.
TEST_F(StallWatchTest, StoppingWaitsForTheReportUnderWay) {
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> reportDone = false;
    duringReport_ = [&, future = release.get_future().share()] {
        entered.set_value();
        future.wait();
        reportDone = true;
    };
    responsive_ = false;
    step(300ms);
    step(300ms);
    responsive_ = true;
    answer();
    clock_->advance(50ms);
    entered.get_future().wait();
    // The report goes on as stop() is called: stop() has to wait for its end.
    release.set_value();
    watch_.stop();
    EXPECT_TRUE(reportDone) << "stop() returned while the report was being written";
}

// Once the event loop has ended nobody answers: a stall then is the exit, not a hang.
TEST_F(StallWatchTest, AStallUnderWayWhenStoppedIsNotReported) {
    responsive_ = false;
    step(300ms);
    step(300ms);
    watch_.stop();
    // Its next poll ends it; a watch that kept waiting would still poll at the 5 s mark.
    for (int poll = 0; poll < 100 && !finished_; ++poll) {
        step(50ms);
    }
    EXPECT_TRUE(finished_) << "the watch still waits for the main thread";
    EXPECT_EQ(samples_, 1);
    EXPECT_TRUE(log_.matching("did not answer for").empty());
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(StallWatchTest, StopsAfterSixtyReports) {
    for (int i = 0; i < StallWatch::kMaxReports; ++i) {
        stall(350ms);
    }
    thread_.join();
    EXPECT_TRUE(finished_);
    EXPECT_EQ(log_.matching("did not answer for").size(), 60u);
}

} // namespace
} // namespace corvela
