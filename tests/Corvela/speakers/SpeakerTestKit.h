#pragma once

#include "runtime/Clock.h"
#include "runtime/LogSink.h"
#include "speakers/diarizer/SerialScheduler.h"
#include "speakers/diarizer/SpeakerTimelineModel.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvela::diarizer_test {

// A serial queue that runs only when the test steps it, on the test's thread.
class ManualScheduler final : public SerialScheduler {
public:
    void post(std::function<void()> job) override {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    // Runs jobs, those they post included, until none is left; gives how many ran.
    int runAll() {
        int ran = 0;
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mutex_);
                if (jobs_.empty()) {
                    return ran;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
            ++ran;
        }
    }

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

// A clock whose sleeps finish at once, moving its time on by the delay. A sleep can run a
// hook first, on the sleeping thread (to change the world while a caller waits).
class SteppingClock final : public pelnor::Clock {
public:
    std::chrono::system_clock::time_point wall() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    pelnor::Future<void> sleep(std::chrono::nanoseconds delay) override {
        if (onSleep) {
            onSleep();
        }
        {
            std::lock_guard lock(mutex_);
            now_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(delay);
            slept_ += delay;
        }
        pelnor::Promise<void> done;
        done.set({});
        return done.future();
    }
    std::chrono::nanoseconds slept() const {
        std::lock_guard lock(mutex_);
        return slept_;
    }

    std::function<void()> onSleep;

private:
    mutable std::mutex mutex_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
    std::chrono::nanoseconds slept_{0};
};

// A backend that answers each step with the frames the test queued for it, and records the
// batches it was given. A step can run a hook first (to move a clock) or fail; a reset can
// run a hook too, while the diarizer holds its model lock.
class ScriptedBackend final : public SpeakerTimelineModel {
public:
    ScriptedBackend(
        int slots, int samplesPerFrame, double trailSeconds,
        pelnor::speech::ModelPlacement placement = pelnor::speech::ModelPlacement::processor)
        : slots_(slots), samplesPerFrame_(samplesPerFrame), trailSeconds_(trailSeconds),
          placement_(placement) {}

    int slotCount() const override { return slots_; }
    int samplesPerFrame() const override { return samplesPerFrame_; }
    double trailSeconds() const override { return trailSeconds_; }
    pelnor::speech::ModelPlacement placement() const override { return placement_; }

    std::vector<float> process(std::span<const float> samples) override {
        batches.emplace_back(samples.begin(), samples.end());
        if (onStep) {
            onStep();
        }
        std::vector<float> out;
        if (!next.empty()) {
            out = std::move(next.front());
            next.pop_front();
        }
        if (failNext) {
            failNext = false;
            throw std::runtime_error("device lost");
        }
        return out;
    }
    void reset() override {
        resets += 1;
        if (onReset) {
            onReset();
        }
    }

    std::deque<std::vector<float>> next;
    std::vector<std::vector<float>> batches;
    std::function<void()> onStep;
    std::function<void()> onReset;
    bool failNext = false;
    int resets = 0;

private:
    int slots_;
    int samplesPerFrame_;
    double trailSeconds_;
    pelnor::speech::ModelPlacement placement_;
};

// Log lines, from any thread.
class CapturedLog {
public:
    pelnor::LogSink sink() {
        return [this](pelnor::LogLevel, std::string_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string last() const {
        std::lock_guard lock(mutex_);
        return lines_.empty() ? std::string() : lines_.back();
    }
    bool contains(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace corvela::diarizer_test
