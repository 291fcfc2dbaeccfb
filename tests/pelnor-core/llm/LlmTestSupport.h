#pragma once

#include "FakeHttpServer.h"
#include "llm/LlmClient.h"
#include "runtime/ChatBackend.h"
#include "runtime/LogSink.h"
#include "runtime/TextSink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pelnor::test {

// A fallback backend that answers from a script and records what it was asked.
class FakeChatBackend final : public ChatBackend {
public:
    struct Call {
        std::string system;
        std::string user;
        std::uint8_t priority = 0;
    };

    explicit FakeChatBackend(std::string name = "On-device") : name_(std::move(name)) {}

    // Answers in turn; the last one repeats. Without any, every call answers "fallback answer".
    void script(std::vector<std::expected<std::string, BackendError>> answers);
    // Answers only when `gate` is set.
    void hold(Future<void> gate);

    Future<std::string, BackendError> chat(std::string system, std::string user,
                                           std::uint8_t priority) override;
    std::string name() override { return name_; }

    std::vector<Call> calls() const;
    // Completes when the first call has arrived.
    Future<void> called() const { return called_.future(); }

private:
    Promise<void> called_;
    std::string name_;
    mutable std::mutex mutex_;
    std::vector<std::expected<std::string, BackendError>> answers_;
    std::size_t next_ = 0;
    std::optional<Future<void>> gate_;
    std::vector<Call> calls_;
};

// A text sink that records every call in order and can run a hook on each piece of text.
class RecordingSink final : public TextSink {
public:
    struct Event {
        bool status = false;
        std::string text;
        bool operator==(const Event&) const = default;
    };

    void on_status(const std::string& text) override;
    void on_text(const std::string& delta) override;
    void on_each_text(std::function<void(const std::string&)> hook);

    std::vector<Event> events() const;
    std::vector<std::string> texts() const;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::function<void(const std::string&)> hook_;
};

// A configuration for an OpenAI-compatible endpoint on `server` under "/v1", with a key.
LlmConfig config_for(const FakeHttpServer& server, std::string provider = "",
                     std::string apiKey = "sk-test");

// Waits for a future, failing the test (instead of hanging) after 20 s.
template <class T, class E> std::expected<T, E> await(const Future<T, E>& future) {
    if (!future.wait_for(std::chrono::seconds(20))) {
        ADD_FAILURE() << "the future did not finish within 20 s";
        throw std::runtime_error("future did not finish");
    }
    return future.get();
}

// A reply with this JSON body and status.
FakeHttpServer::Reply json_reply(int status, std::string body);

// A reply of status 200 that sends `pieces` and then breaks off the connection mid-body.
FakeHttpServer::Reply cut_off(std::vector<std::string> pieces, std::string contentType);

// A chat completion whose answer is `content`.
std::string completion(const std::string& content);

// A request body parsed back into JSON.
nlohmann::json body_of(const FakeHttpServer::Request& request);

// A port on 127.0.0.1 where nothing listens.
int closed_port();

} // namespace pelnor::test
