/*
 * Measures whether the main thread still handles events, by posting it a small answer function and
 * watching a shared flag for it to run. start() builds the process's watch and gives it a detached
 * thread, where run() pings, waits, samples and reports in a loop. Two locks divide the work:
 * lock_ guards the pending flag shared with the main thread, and reporting_ makes stop() and a
 * report exclude one another.
 */
#include "audio/StallWatch.h"

#include "audio/MainThreadSampler.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <pthread.h>

#include <format>
#include <thread>

namespace corvela {

namespace {

constexpr double kInterval = 0.3;
// Also the precision of a reported length: the end of a stall is noticed up to about this much
// late.
constexpr double kPoll = 0.05;

// The process's watch once started; it lives until the process ends.
std::shared_ptr<StallWatch>& processWatch() {
    static std::shared_ptr<StallWatch> watch;
    return watch;
}

std::mutex& processWatchLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

StallWatch::StallWatch(std::shared_ptr<pelnor::Clock> clock, Ping ping, Sample sample,
                       Describe describe, pelnor::LogSink log, Report report)
    : clock_(std::move(clock)), ping_(std::move(ping)), sample_(std::move(sample)),
      describe_(std::move(describe)), log_(std::move(log)), report_(std::move(report)) {}

void StallWatch::start(pelnor::LogSink log, Report report) {
    static std::once_flag started;
    auto* app = QCoreApplication::instance();
    // Tested before call_once, so a call from the wrong thread does not use up the single start.
    if (!app || QThread::currentThread() != app->thread()) {
        return;
    }
    std::call_once(started, [&] {
        // Made here, on the main thread, which it then samples.
        auto sampler = std::make_shared<MainThreadSampler>();
        auto watch = std::make_shared<StallWatch>(
            pelnor::system_clock(),
            [](std::function<void()> answer) {
                if (auto* app = QCoreApplication::instance()) {
                    // Queued, so the answer runs when the main thread gets back to its event loop,
                    // which is the thing being measured.
                    QMetaObject::invokeMethod(app, std::move(answer), Qt::QueuedConnection);
                }
            },
            [sampler] { return sampler->sample(); }, &MainThreadSampler::describe, std::move(log),
            std::move(report));
        {
            std::lock_guard lock(processWatchLock());
            processWatch() = watch;
        }
        // The thread is detached and holds the watch and the sampler itself, so both outlive this
        // call.
        std::thread([watch, sampler] {
            pthread_setname_np(pthread_self(), "stall-watch");
            watch->run();
        }).detach();
    });
}

double StallWatch::now() const {
    return clock_->now();
}

// The measured time can exceed the requested one when the watch's own thread was held up; run()
// uses that to discard a stall it cannot judge.
double StallWatch::sleep(double seconds) {
    const double before = now();
    (void)clock_
        ->sleep(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(seconds)))
        .get();
    return now() - before;
}

void StallWatch::finish() {
    std::shared_ptr<StallWatch> watch;
    {
        // Released before stop(), which may wait for a long report.
        std::lock_guard lock(processWatchLock());
        watch = processWatch();
    }
    if (watch) {
        watch->stop();
    }
}

void StallWatch::stop() {
    std::lock_guard lock(reporting_);
    stopped_ = true;
}

bool StallWatch::pending() {
    std::lock_guard lock(*lock_);
    return *pending_;
}

void StallWatch::run() {
    int reported = 0;
    while (reported < kMaxReports && !stopped_) {
        {
            std::lock_guard lock(*lock_);
            *pending_ = true;
        }
        const double t0 = now();
        // Captures the flag and its lock by shared pointer and not the watch, since the answer may
        // run after run() has returned. The next ping waits for this answer, so one ping at most
        // is outstanding.
        ping_([lock = lock_, pending = pending_] {
            std::lock_guard guard(*lock);
            *pending = false;
        });
        sleep(kInterval);
        if (!pending()) {
            continue;
        }
        // A 0.3 s sleep that ends after more than 0.9 s means the watch was held up as well; a
        // sample taken now would not show where the stall began.
        bool late = now() - t0 > 3 * kInterval;
        std::vector<std::uintptr_t> first;
        if (!late) {
            first = sample_();
        }
        // Used up from the front: a stall of 31 s logs at 5 and at 30 and leaves 120 unused. The
        // next stall starts with a fresh list.
        std::vector<double> thresholds = {5, 30, 120};
        while (pending() && !stopped_) {
            // Once set, late holds until this stall ends and silences both the interim lines and
            // the final report.
            if (sleep(kPoll) > 1) {
                late = true;
            }
            if (!late && !thresholds.empty() && thresholds.front() <= now() - t0) {
                const double threshold = thresholds.front();
                thresholds.erase(thresholds.begin());
                const auto frames = sample_();
                if (log_) {
                    log_(pelnor::LogLevel::Warn,
                         std::format("[stall] main thread still not answering after {:.0f} s; "
                                     "now at: {}",
                                     threshold, describe_(frames)));
                }
            }
        }
        // Held from the check of stopped_ to the end of report_(), so stop() either waits for this
        // report or prevents it.
        std::lock_guard reporting(reporting_);
        // A stall without a first sample is neither reported nor counted towards kMaxReports.
        if (!late && !first.empty() && !stopped_) {
            ++reported;
            const double lasted = now() - t0;
            const std::string where = describe_(first);
            if (log_) {
                log_(pelnor::LogLevel::Warn,
                     std::format("[stall] main thread did not answer for {:.1f} s; after "
                                 "{:.1f} s it was at: {}",
                                 lasted, kInterval, where));
            }
            if (report_) {
                report_(lasted, where);
            }
        }
    }
}

} // namespace corvela
