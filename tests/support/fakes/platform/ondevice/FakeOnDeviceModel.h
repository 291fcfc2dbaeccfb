#pragma once

#include "platform/ondevice/OnDeviceModel.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace corvela {

// An on-device model for tests: answers with scripted results in turn (the last repeats),
// records what it was asked, and can hold every generation until release() so that a test
// sees how many run at once.
class FakeOnDeviceModel final : public OnDeviceModel {
public:
    struct Call {
        std::string system;
        std::string user;
        std::size_t maxTokens = 0;
    };

    State state() override;
    std::expected<std::string, OnDeviceError>
    respond(const std::string& system, const std::string& user, std::size_t maxTokens) override;

    void setState(State state);
    void script(std::vector<std::expected<std::string, OnDeviceError>> results);
    // While held, respond() waits; release(n) lets n waiting or later calls go on.
    void hold();
    void release(int calls);
    // Blocks until `count` calls are inside respond() (running or held).
    void waitForRunning(int count);
    std::vector<Call> calls() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::Available;
    std::deque<std::expected<std::string, OnDeviceError>> results_{std::string("ok")};
    std::vector<Call> calls_;
    bool holding_ = false;
    int releases_ = 0;
    int running_ = 0;
};

} // namespace corvela
