// The speed watch of the live diarizer: the stall check, the speed accounting, and stopping,
// moving, pausing and resuming the model.
#include "speakers/diarizer/SpeakerDiarizer.h"

#include <format>

namespace corvela {

namespace {

constexpr double kStallSeconds = 20.0;
constexpr double kSpannedMillis = 30'000.0;
constexpr double kPauseSeconds = 45.0;
constexpr int kSlowWindowsToStop = 3;

} // namespace

// Catches a step that is still running, for which accountSpeed() has no duration yet. The lock
// comes in held and is released on every path; the callback is copied before the release and
// called after it, so it may take the same lock without a deadlock.
void SpeakerDiarizer::checkStall(std::unique_lock<std::mutex>& lock) {
    const Time at = now();
    if (overloaded_ || patient_ || seconds(startedAt_, at) <= warmup_ || !drainStartedAt_) {
        lock.unlock();
        return;
    }
    const double running = seconds(*drainStartedAt_, at);
    if (running <= kStallSeconds) {
        lock.unlock();
        return;
    }
    // The hanging step is not interrupted; its frames are stored when it returns, and the
    // next resume throws them away with the rest of the old stream.
    log(std::format("[speaker] one model step has run {:.0f}s", running));
    const bool off = handleOverload();
    auto callback = onOverloaded_;
    lock.unlock();
    if (callback) {
        callback(off);
    }
}

// Sums model time and audio until a window is full, then judges their ratio: 12,000 ms spent on 10
// s of audio gives 12 / 10 = 1.2, slower than real time. Like checkStall(), it releases the lock
// on every path.
void SpeakerDiarizer::accountSpeed(std::unique_lock<std::mutex>& lock, double ms,
                                   std::size_t samples) {
    if (ms > kSpannedMillis) {
        log(std::format("[speaker] a model step spanned {:.0f}s of wall time (sleep or "
                        "suspension), not counted",
                        ms / 1000));
        speedAudio_ = 0;
        speedMillis_ = 0;
        slowWindows_ = 0;
        lock.unlock();
        return;
    }
    speedAudio_ += static_cast<double>(samples) / kSampleRate;
    speedMillis_ += ms;
    if (speedAudio_ < overloadWindow_ || overloaded_) {
        lock.unlock();
        return;
    }
    const double ratio = (speedMillis_ / 1000) / speedAudio_;
    const bool judged = seconds(startedAt_, now()) > warmup_;
    const bool slow = ratio > slowRatio_;
    // Slow windows must follow one another to count. A fast window, one in the warm-up or one in
    // patient mode sets the count back to 0, so slow, slow, fast, slow ends at 1.
    if (slow && judged && !patient_) {
        slowWindows_ += 1;
    } else {
        slowWindows_ = 0;
    }
    std::string suffix;
    if (slow && judged) {
        suffix = std::format(" (slow window {} of {})", slowWindows_, kSlowWindowsToStop);
    } else if (slow) {
        suffix = " (warming up, not judged)";
    }
    log(std::format("[speaker] model speed: {:.2f}x real time over {:.0f}s{}", ratio, speedAudio_,
                    suffix));
    speedAudio_ = 0;
    speedMillis_ = 0;
    if (slowWindows_ < kSlowWindowsToStop) {
        lock.unlock();
        return;
    }
    const bool off = handleOverload();
    auto callback = onOverloaded_;
    lock.unlock();
    if (callback) {
        callback(off);
    }
}

// The caller must hold the lock, as shared state changes here. True means the diarizer stays off
// for this session; false means a resume has been arranged.
bool SpeakerDiarizer::handleOverload() {
    overloaded_ = true;
    pending_.clear();
    slowWindows_ = 0;
    // Ties the resume to this session: resume() does nothing once sessionSerial_ has moved on.
    const int serial = sessionSerial_;
    if (canMoveToCPU()) {
        log("[speaker] slower than real time on the accelerator → moving the model to the CPU");
        schedule([serial](SpeakerDiarizer& self) { self.resume(serial); });
        return false;
    }
    // A move to the CPU does not count as a pause. The first pause lasts 45 s, the second 90 s,
    // and a third overload gets no further try.
    pauses_ += 1;
    if (pauses_ > 2) {
        log("[speaker] slower than real time for the " + std::to_string(pauses_) +
            ". time → off for the rest of this session");
        return true;
    }
    const double pause = pauses_ * kPauseSeconds;
    log(std::format("[speaker] slower than real time → paused, trying again in {:.0f}s", pause));
    // The weak pointer keeps the timer from holding the diarizer alive, and the resume goes
    // through schedule() instead of running in the clock's continuation.
    clock_
        ->sleep(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(pause)))
        .then([weak = weak_from_this(), serial](const auto&) {
            if (auto self = weak.lock()) {
                self->schedule([serial](SpeakerDiarizer& diarizer) { diarizer.resume(serial); });
            }
        });
    return false;
}

void SpeakerDiarizer::resume(int serial) {
    bool move = false;
    {
        std::lock_guard lock(lock_);
        if (serial != sessionSerial_ || !overloaded_) {
            return;
        }
        move = canMoveToCPU();
    }
    if (move) {
        loadOnCPU();
    }
    int firstSpeaker = 0;
    std::function<void()> callback;
    {
        // As in loadOnCPU(), modelLock_ is taken before lock_; mixed orders could deadlock. lock_
        // is taken before the model is released, which leaves no gap between the reset and the new
        // stream's state.
        std::unique_lock model(modelLock_);
        backend_->reset();
        std::lock_guard lock(lock_);
        model.unlock();
        startStream();
        // New speaker numbers follow those of the old stream: with 4 slots and a base of 0, the
        // base becomes 4 and the first speaker 5.
        slotBase_ += slotCount_;
        firstSpeaker = slotBase_ + 1;
        callback = onResumed_;
    }
    log("[speaker] resumed after a pause; slots restart from " + std::to_string(firstSpeaker));
    if (callback) {
        callback();
    }
}

void SpeakerDiarizer::loadOnCPU() {
    if (!model_) {
        return;
    }
    const Time t0 = now();
    try {
        // Loads with neither lock held, so that a long load does not block other threads; only the
        // swap below takes them.
        auto backend = loadBackend_(*model_, pelnor::speech::ModelPlacement::processor);
        if (!backend) {
            throw std::runtime_error("no backend");
        }
        {
            std::lock_guard model(modelLock_);
            std::lock_guard lock(lock_);
            backend_ = std::move(backend);
            onCPU_ = true;
        }
        log(std::format("[speaker] model loaded for the CPU in {:.1f}s", seconds(t0, now())));
    } catch (const std::exception& error) {
        failCPULoad(error.what());
    } catch (...) {
        failCPULoad("unknown error");
    }
}

void SpeakerDiarizer::failCPULoad(const std::string& reason) {
    {
        std::lock_guard lock(lock_);
        // Set after a failure too, while backend_ stays as it was, so this flag alone does not
        // prove where the model runs.
        onCPU_ = true;
    }
    log("[speaker] could not load the model for the CPU: " + reason);
}

} // namespace corvela
