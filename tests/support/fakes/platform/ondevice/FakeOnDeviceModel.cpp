/*
 * Records each respond() call, parks it while the model is held, and answers from a queue of
 * scripted results. One mutex guards all the state, and one condition variable works in both
 * directions: respond() announces a new running call to waitForRunning(), and release() wakes the
 * held calls.
 */
#include "platform/ondevice/FakeOnDeviceModel.h"

namespace corvela {

OnDeviceModel::State FakeOnDeviceModel::state() {
    std::lock_guard lock(mutex_);
    return state_;
}

std::expected<std::string, OnDeviceError> FakeOnDeviceModel::respond(const std::string& system,
                                                                     const std::string& user,
                                                                     std::size_t maxTokens) {
    std::unique_lock lock(mutex_);
    calls_.push_back({system, user, maxTokens});
    ++running_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !holding_ || releases_ > 0; });
    // Each held call uses up one release, so release(2) with three calls waiting lets two go and
    // leaves the third blocked.
    if (holding_) {
        --releases_;
    }
    --running_;
    auto result = results_.front();
    // The last result stays queued: after a script of a and b, three calls get a, b, b.
    if (results_.size() > 1) {
        results_.pop_front();
    }
    return result;
}

void FakeOnDeviceModel::setState(State state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

void FakeOnDeviceModel::script(std::vector<std::expected<std::string, OnDeviceError>> results) {
    std::lock_guard lock(mutex_);
    results_.assign(results.begin(), results.end());
}

void FakeOnDeviceModel::hold() {
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void FakeOnDeviceModel::release(int calls) {
    {
        std::lock_guard lock(mutex_);
        releases_ += calls;
    }
    changed_.notify_all();
}

void FakeOnDeviceModel::waitForRunning(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return running_ >= count; });
}

std::vector<FakeOnDeviceModel::Call> FakeOnDeviceModel::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

} // namespace corvela
