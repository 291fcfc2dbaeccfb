/*
 * Plays the language model for tests over a local HTTP server. Each chat request is sorted by its
 * system prompt, its caption is cut out, and both go to the handler the test set last. services()
 * points a temporary home at that server, and asked() counts afterwards what arrived there.
 */
#include "ModelServerRig.h"

#include "ChosenProvider.h"
#include "session/Engine.h"
#include "settings/Settings.h"

#include <QTest>

#include <nlohmann/json.hpp>

namespace corvela::test::model {

std::string completion(const std::string& content) {
    return nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump();
}

Ask askOf(const Request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    // The parse doesn't throw; a body that is not JSON ends here too.
    if (!body.is_object() || !body.contains("messages")) {
        return Ask::other;
    }
    const std::string system = body["messages"][0].value("content", std::string());
    if (system.starts_with("You fix speech-to-text errors")) {
        return Ask::correction;
    }
    if (system.starts_with("You are a real-time subtitle translator")) {
        return Ask::translation;
    }
    if (system.starts_with("Translate the user's text into")) {
        return Ask::plain;
    }
    if (system.starts_with("You name the record of a meeting")) {
        return Ask::title;
    }
    return Ask::other;
}

std::string captionOf(const Request& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    // Runs for each chat request once a handler is set, also for kinds without a caption, so a
    // missing user message gives an empty string.
    if (!body.is_object() || !body.contains("messages") || body["messages"].size() < 2) {
        return {};
    }
    const std::string user = body["messages"][1].value("content", std::string());
    const auto newline = user.rfind('\n');
    return newline == std::string::npos ? user : user.substr(newline + 1);
}

Rig::Rig() {
    server.on("POST", "/v1/chat/completions", [this](const Request& request) {
        Answer handler;
        {
            // Guards the copy alone. The handler runs unlocked, since it may wait in a Gate for up
            // to 30 seconds.
            std::lock_guard lock(mutex_);
            handler = answer_;
        }
        // Until a test sets a handler, requests fail with status 500.
        return handler ? handler(askOf(request), captionOf(request)) : Reply{.status = 500};
    });
}

void Rig::answerWith(Answer handler) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(handler);
}

Services Rig::services(const std::vector<std::pair<QString, QVariant>>& settings,
                       std::optional<QString> base) {
    Services made = home.services();
    // The "/v1" is added to a given base as well, so `base` must come without it.
    const QString endpoint =
        base.value_or(QString::fromStdString(server.url())) + QStringLiteral("/v1");
    chooseProvider(made, {.endpoint = endpoint});
    // Follows chooseProvider(), so these values win over what it stored.
    for (const auto& [key, value] : settings) {
        made.settings->setValue(key, value);
    }
    return made;
}

int Rig::asked(Ask ask) const {
    int count = 0;
    for (const Request& request : server.requests()) {
        count += request.path == "/v1/chat/completions" && askOf(request) == ask;
    }
    return count;
}

int commit(Engine& engine, const QString& text) {
    return engine.captions().commitLine(text, std::nullopt, std::nullopt, 0, true, std::nullopt);
}

} // namespace corvela::test::model
