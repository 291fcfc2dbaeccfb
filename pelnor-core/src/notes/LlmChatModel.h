#pragma once

#include "llm/LlmClient.h"
#include "notes/ChatModel.h"

#include <memory>

namespace pelnor {

// The language-model client as the meeting engines' model: the primary provider with the
// fallback backend behind it. Holds the client by shared reference; callable from any
// thread, as the client is.
class LlmChatModel final : public ChatModel {
public:
    explicit LlmChatModel(std::shared_ptr<LlmClient> client) : client_(std::move(client)) {}

    // The model for `client`, or none for none (what set_llm takes).
    [[nodiscard]] static std::shared_ptr<ChatModel> wrap(std::shared_ptr<LlmClient> client) {
        return client ? std::make_shared<LlmChatModel>(std::move(client)) : nullptr;
    }

    bool available() const override { return client_->available(); }
    bool api_available() const override { return client_->api_available(); }

    Future<std::string> chat(std::string system, std::string user, double timeoutSecs) override {
        return client_->chat(std::move(system), std::move(user), timeoutSecs);
    }

    Future<std::string> chat_streamed(std::string system, std::string user, double timeoutSecs,
                                      std::shared_ptr<TextSink> sink) override {
        return client_->chat_streamed(std::move(system), std::move(user), timeoutSecs,
                                      std::move(sink));
    }

private:
    std::shared_ptr<LlmClient> client_;
};

} // namespace pelnor
