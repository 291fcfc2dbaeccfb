#pragma once

#include "notes/ChatModel.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace pelnor::test {

// A notes model with scripted answers, one per request in order (plain and streamed
// alike); the requests are kept. A held answer stays open until the test releases it. A
// streamed request keeps its sink until it is answered, as a client does; the test streams
// pieces through it itself.
class FakeChatModel final : public ChatModel {
public:
    struct Request {
        std::string system;
        std::string user;
        double timeoutSecs = 0.0;
        bool streamed = false;
        std::weak_ptr<TextSink> sink;
    };

    bool usable = true;
    bool api = false;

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

    // Completes once `count` requests have been made in all.
    Future<void> request_made(std::size_t count) {
        std::lock_guard lock(mutex_);
        Promise<void> promise;
        if (requests_.size() >= count) {
            promise.set({});
        } else {
            waiters_.emplace_back(count, promise);
        }
        return promise.future();
    }

    std::vector<Request> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    bool available() const override { return usable; }
    bool api_available() const override { return api; }

    Future<std::string> chat(std::string system, std::string user, double timeoutSecs) override {
        return next({std::move(system), std::move(user), timeoutSecs}, nullptr);
    }

    Future<std::string> chat_streamed(std::string system, std::string user, double timeoutSecs,
                                      std::shared_ptr<TextSink> sink) override {
        return next({std::move(system), std::move(user), timeoutSecs, true, sink}, sink);
    }

private:
    Future<std::string> next(Request request, std::shared_ptr<TextSink> sink) {
        std::vector<Promise<void>> reached;
        std::optional<Promise<std::string>> reply;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            std::erase_if(waiters_, [&](const auto& waiter) {
                if (waiter.first > requests_.size()) {
                    return false;
                }
                reached.push_back(waiter.second);
                return true;
            });
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
            }
        }
        for (const auto& promise : reached) {
            promise.set({});
        }
        if (!reply) {
            return Future<std::string>::ready_with(
                std::unexpected(CoreError::internal("no scripted reply")));
        }
        auto future = reply->future();
        if (sink) {
            future.then([sink](const CoreResult<std::string>&) {});
        }
        return future;
    }

    mutable std::mutex mutex_;
    std::deque<Promise<std::string>> replies_;
    std::vector<Request> requests_;
    std::vector<std::pair<std::size_t, Promise<void>>> waiters_;
};

} // namespace pelnor::test
