#pragma once

#include "session/Services.h"

#include "FakeHttpServer.h"
#include "TempHome.h"
#include "WaitUntil.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvela {
class Engine;
} // namespace corvela

// The controller's language-model work against a loopback server that speaks the
// chat-completions wire format: what a request asks for, a gate that holds answers back, and
// a temporary home whose chosen provider is the server.
namespace corvela::test::model {

using Reply = pelnor::test::FakeHttpServer::Reply;
using Request = pelnor::test::FakeHttpServer::Request;

// A chat completion whose message is `content`.
std::string completion(const std::string& content);

// Holds the model's answers back until opened; opens itself at the end of the test, however
// the test ends.
class Gate {
public:
    ~Gate() { open(); }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        opened_.wait_for(lock, std::chrono::seconds(30), [&] { return open_; });
        --waiting_;
    }
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    int waiting_ = 0;
};

// What a chat request asks for, told by its system prompt.
enum class Ask { correction, translation, plain, title, other };

Ask askOf(const Request& request);
// The last line of the request's user message: the caption of a correction or translation.
std::string captionOf(const Request& request);

// A temporary home whose language model is the loopback server, the chosen provider with a
// tested key; the test says how the server answers.
class Rig {
public:
    using Answer = std::function<Reply(Ask, const std::string& caption)>;

    Rig();

    void answerWith(Answer handler);
    // The home's services with the provider chosen and `settings` stored; `base` replaces the
    // loopback server's address.
    Services services(const std::vector<std::pair<QString, QVariant>>& settings = {},
                      std::optional<QString> base = std::nullopt);
    // The chat requests of that kind the server received.
    int asked(Ask ask) const;

    TempHome home;
    pelnor::test::FakeHttpServer server;

private:
    std::mutex mutex_;
    Answer answer_;
};

// Commits a final line without speaker or times; gives its id.
int commit(Engine& engine, const QString& text);
using pelnor::test::waitUntil;

} // namespace corvela::test::model
