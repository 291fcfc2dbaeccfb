/*
 * Sends one step of a run through the chat call that fits the configured provider, or returns an
 * already failed future when no API is available.
 */
#include "agent/LlmAgentModel.h"

namespace pelnor::agent {

Future<std::string> LlmAgentModel::step(std::string system, std::vector<std::string> turns) {
    if (!client_->api_available()) {
        return Future<std::string>::ready_with(
            std::unexpected(CoreError::unavailable("API not configured")));
    }
    if (client_->config().provider == "anthropic") {
        return client_->chat_anthropic(std::move(system), anthropic_blocks(turns),
                                       kStepTimeoutSecs);
    }
    // This call takes a single user text, so the turns are joined in order with nothing put
    // between them.
    std::string user;
    for (const auto& turn : turns) {
        user += turn;
    }
    return client_->chat_primary(std::move(system), std::move(user), kStepTimeoutSecs);
}

} // namespace pelnor::agent
