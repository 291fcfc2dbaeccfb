#pragma once

#include "notes/ChatModel.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pelnor::test {

// A notes model with scripted answers, one per request in order; the requests are kept.
// A held answer stays open until the test releases it.
class FakeChatModel final : public ChatModel {
public:
    struct Request {
        std::string system;
        std::string user;
        double timeoutSecs = 0.0;
    };

    bool usable = true;

    void answer(CoreResult<std::string> reply) {
        std::lock_guard lock(mutex_);
        replies_.push_back(Promise<std::string>());
        replies_.back().set(std::move(reply));
    }

    // A reply that arrives when the returned promise is set.
    Promise<std::string> hold() {
        std::lock_guard lock(mutex_);
        replies_.push_back(Promise<std::string>());
        return replies_.back();
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    bool available() const override { return usable; }

    Future<std::string> chat(std::string system, std::string user, double timeoutSecs) override {
        std::lock_guard lock(mutex_);
        requests_.push_back({std::move(system), std::move(user), timeoutSecs});
        if (replies_.empty()) {
            return Future<std::string>::ready_with(
                std::unexpected(CoreError::internal("no scripted reply")));
        }
        auto promise = replies_.front();
        replies_.pop_front();
        return promise.future();
    }

private:
    mutable std::mutex mutex_;
    std::deque<Promise<std::string>> replies_;
    std::vector<Request> requests_;
};

} // namespace pelnor::test
