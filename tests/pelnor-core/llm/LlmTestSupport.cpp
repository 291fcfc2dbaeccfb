/*
 * Supplies the doubles and builders that the LLM tests share: a scripted chat backend, a recording
 * text sink, configurations, HTTP replies and an unused port. Both doubles keep their state under
 * a mutex and hand out copies, so a test can read while another thread records. They release the
 * mutex before completing a promise or running a hook.
 */
#include "LlmTestSupport.h"

#include "runtime/Log.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace pelnor::test {

void FakeChatBackend::script(std::vector<std::expected<std::string, BackendError>> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
    next_ = 0;
}

void FakeChatBackend::hold(Future<void> gate) {
    std::lock_guard lock(mutex_);
    gate_ = std::move(gate);
}

Future<std::string, BackendError> FakeChatBackend::chat(std::string system, std::string user,
                                                        std::uint8_t priority) {
    std::expected<std::string, BackendError> answer = "fallback answer";
    std::optional<Future<void>> gate;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back({system, user, priority});
        if (!answers_.empty()) {
            // With two answers the calls get index 0, 1, 1 and so on: next_ keeps counting and the
            // minimum holds it at the last entry. The check for an empty script is needed because
            // size() - 1 wraps round there.
            answer = answers_[std::min(next_++, answers_.size() - 1)];
        }
        gate = gate_;
    }
    // Comes after the call is recorded, so a test that has waited on called() finds it in calls().
    called_.set({});
    if (!gate) {
        return Future<std::string, BackendError>::ready_with(answer);
    }
    Promise<std::string, BackendError> promise;
    // The answer was picked when the call came in, so a later script() does not change a held
    // call. The gate's own result is ignored.
    gate->then([promise, answer](const std::expected<void, CoreError>&) { promise.set(answer); });
    return promise.future();
}

std::vector<FakeChatBackend::Call> FakeChatBackend::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void RecordingSink::on_status(const std::string& text) {
    std::lock_guard lock(mutex_);
    events_.push_back({true, text});
}

void RecordingSink::on_text(const std::string& delta) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(mutex_);
        events_.push_back({false, delta});
        hook = hook_;
    }
    // Runs a copy outside the lock, so the hook may itself call events() or on_each_text() without
    // deadlock.
    if (hook) {
        hook(delta);
    }
}

void RecordingSink::on_each_text(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::vector<RecordingSink::Event> RecordingSink::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> RecordingSink::texts() const {
    std::vector<std::string> out;
    for (const auto& event : events()) {
        if (!event.status) {
            out.push_back(event.text);
        }
    }
    return out;
}

LlmConfig config_for(const FakeHttpServer& server, std::string provider, std::string apiKey) {
    return LlmConfig{.baseUrl = server.url() + "/v1",
                     .apiKey = std::move(apiKey),
                     .model = "test-model",
                     .reasoningEffort = "",
                     .timeoutSecs = 10.0,
                     .enabled = true,
                     .provider = std::move(provider)};
}

FakeHttpServer::Reply json_reply(int status, std::string body) {
    return FakeHttpServer::Reply{.status = status, .body = std::move(body)};
}

FakeHttpServer::Reply cut_off(std::vector<std::string> pieces, std::string contentType) {
    // Counted before the extra piece is added. With two pieces, indexes 0 and 1 are let through
    // and index 2 is refused.
    std::size_t sent = pieces.size();
    pieces.push_back("never sent");
    return FakeHttpServer::Reply{.contentType = std::move(contentType),
                                 .chunks = std::move(pieces),
                                 .beforeChunk = [sent](std::size_t index) { return index < sent; }};
}

std::string completion(const std::string& content) {
    nlohmann::json reply = {
        {"choices", {{{"message", {{"content", content}}}, {"finish_reason", "stop"}}}}};
    return reply.dump();
}

nlohmann::json body_of(const FakeHttpServer::Request& request) {
    return nlohmann::json::parse(request.body);
}

int closed_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, so the kernel picks a free one, which getsockname reads
    // back. No listen() follows.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    int port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace pelnor::test
